// The engine's folders are its layers, bottom up; a file may include headers
// of its own layer and of the layers below, and of the project only base/.
// Tests and the test support in testing/ may include any engine header: they
// drive a unit through the layers above it (the access protocol through a
// real table, say).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::engine {
namespace {

namespace fs = std::filesystem;

// "" is the table object at engine/ itself.
constexpr std::string_view kLayers[] = {"os",    "errors", "access", "format", "types",  "btree", "blob",
                                        "index", "data",   "cursor", "filter", "create", "check", ""};
constexpr std::string_view kTestSupport = "testing";

// The layer's rank, or -1 for a folder that is no layer.
int Rank(std::string_view layer) {
  const auto found = std::find(std::begin(kLayers), std::end(kLayers), layer);
  return found == std::end(kLayers) ? -1 : static_cast<int>(found - std::begin(kLayers));
}

// The layer of a path below engine/ ("btree/page.h" -> "btree", "EngineTable.h" -> "").
std::string_view LayerOf(std::string_view path) {
  const size_t slash = path.find('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

bool IsTest(std::string_view path) {
  return LayerOf(path) == kTestSupport || path.ends_with("_test.cpp") || path.ends_with("_test.h");
}

// The includes of `text` that file `path` (below engine/) may not have, one
// "path: include" line each.
std::vector<std::string> Violations(std::string_view path, const std::string& text) {
  std::vector<std::string> found;
  if (IsTest(path)) return found;
  const int rank = Rank(LayerOf(path));
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    constexpr std::string_view kInclude = "#include \"";
    if (!line.starts_with(kInclude)) continue;
    const size_t end = line.find('"', kInclude.size());
    const std::string included = line.substr(kInclude.size(), end - kInclude.size());
    bool allowed = included.starts_with("base/");
    constexpr std::string_view kEngine = "engine/";
    if (included.starts_with(kEngine)) {
      const int included_rank = Rank(LayerOf(std::string_view(included).substr(kEngine.size())));
      allowed = included_rank >= 0 && included_rank <= rank;
    }
    if (!allowed) found.push_back(std::string(path) + ": " + included);
  }
  return found;
}

TEST(EngineLayers, TheRuleTellsAllowedIncludesFromForbiddenOnes) {
  struct TCase {
    std::string_view path;
    std::string_view include;
    bool allowed;
  };
  const TCase cases[] = {
      {"btree/page.cpp", "engine/btree/page.h", true},
      {"btree/page.cpp", "engine/format/key_order.h", true},
      {"btree/page.cpp", "base/coding.h", true},
      {"btree/page.cpp", "engine/index/index_file.h", false},
      {"btree/page.cpp", "engine/EngineTable.h", false},
      {"btree/page.cpp", "engine/testing/temp_dir.h", false},
      {"btree/page.cpp", "schema/topic_table.h", false},
      {"os/lock_map.h", "engine/errors/error_codes.h", false},
      {"EngineTable.cpp", "engine/check/table_check.h", true},
      {"EngineTable.cpp", "app/fMain.h", false},
      {"btree/page_test.cpp", "engine/EngineTable.h", true},
      {"testing/temp_dir.cpp", "engine/EngineTable.h", true},
  };
  for (const TCase& c : cases) {
    const std::string text = "#include <cstdint>\n#include \"" + std::string(c.include) + "\"\n";
    EXPECT_EQ(Violations(c.path, text).empty(), c.allowed) << c.path << " including " << c.include;
  }
}

TEST(EngineLayers, NoEngineFileIncludesAHigherLayer) {
  const fs::path root = KESTREL_ENGINE_DIR;
  std::vector<std::string> violations;
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
    const std::string path = entry.path().lexically_relative(root).generic_string();
    std::ifstream in(entry.path());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::string& v : Violations(path, text)) violations.push_back(std::move(v));
    ++files;
  }
  ASSERT_GT(files, 0) << "no sources below " << root;
  std::string report;
  for (const std::string& v : violations) report += "\n  " + v;
  EXPECT_TRUE(violations.empty()) << "includes from a higher layer:" << report;
}

TEST(EngineLayers, EveryFolderIsALayerOrTheTestSupport) {
  for (const auto& entry : fs::directory_iterator(fs::path(KESTREL_ENGINE_DIR))) {
    if (!entry.is_directory()) continue;
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == kTestSupport || Rank(name) >= 0)
        << "engine/" << name << " has no place in the layers";
  }
}

}  // namespace
}  // namespace kestrel::engine
