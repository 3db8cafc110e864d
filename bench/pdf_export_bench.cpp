// pdf_export_bench: the PDF export of a large knowledge base. A knowledge
// base of N topics (the engine benchmark's workload: a random tree, each
// topic with a packed Tutor text of 2,000 bytes of rich text and short
// notes) is built once; then the PDF export and its peer, the HTML export
// of the same tree (the same reading of every topic, written as text
// without any layout), run each in a child process of its own, so that the
// peak memory of each is its own. Printed: time per topic, the size of each
// output and the peak memory. A run checks that the PDF holds a bookmark
// per topic and the HTML a page per topic, and fails (exit code 1)
// otherwise, so a small run is a test of the export on many topics.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "app/files/pdf_export.h"
#include "bench/bench_report.h"
#include "bench/kestrel_topic_store.h"
#include "bench/topic_workload.h"
#include "engine/EngineTable.h"
#include "engine/access/file_session.h"
#include "export/tree_export.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrel;

struct TChildResult {
  bool ok = false;
  double seconds = 0;
  uint64_t peak_bytes = 0;
};

// Runs `job` in a child process: its wall time and peak resident memory.
TChildResult InChild(const std::function<bool()>& job) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) _exit(job() ? 0 : 1);
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return {};
  const auto stop = std::chrono::steady_clock::now();
  return {WIFEXITED(status) && WEXITSTATUS(status) == 0, std::chrono::duration<double>(stop - start).count(),
          static_cast<uint64_t>(usage.ru_maxrss) * 1024};
}

// Opens the knowledge base and runs `write` on its whole tree.
bool Export(const std::string& directory, int64_t n,
            const std::function<exporting::TExportReport(exporting::TTopicSource&)>& write) {
  try {
    engine::TFileSession::Start();
    engine::TEngineTable table;
    table.SetDatabaseName(directory);
    table.SetTableName("KB.DAT");
    table.SetReadOnly(true);
    table.Open();
    exporting::TTopicSource source(table, std::nullopt);
    const exporting::TExportReport report = write(source);
    table.Close();
    engine::TFileSession::End();
    if (static_cast<int64_t>(report.topics) != n || !report.problems.empty()) {
      std::fprintf(stderr, "%zu of %lld topics written, %zu problems\n", report.topics,
                   static_cast<long long>(n), report.problems.size());
      return false;
    }
    return true;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return false;
  }
}

int64_t CountIn(const std::string& text, const std::string& piece) {
  int64_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

uint64_t FolderBytes(const fs::path& folder) {
  uint64_t bytes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) bytes += entry.file_size();
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  bench::TBenchReport report("PDF export", "HTML export", argc, argv, 100000);
  const int64_t n = report.N();
  const fs::path work = fs::temp_directory_path() / ("kestrel_pdf_bench_" + std::to_string(getpid()));
  fs::create_directories(work);
  const std::string directory = work.string() + "/";
  {
    const bench::TTopicWorkload workload(1);
    bench::TKestrelTopicStore store(directory, "KB");
    store.Create();
    store.BeginBulk();
    for (int32_t id = 1; id <= n; ++id) store.Insert(workload.Record(id));
    store.EndBulk();
    store.Close();
  }
  const fs::path pdf = work / "out.pdf";
  const fs::path html = work / "html";
  const TChildResult pdf_run = InChild([&] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qt_argc = 1;
    QGuiApplication application(qt_argc, argv);
    return Export(directory, n, [&](exporting::TTopicSource& source) {
      return app::files::ExportPdf(source, QString::fromStdString(pdf.string()));
    });
  });
  const TChildResult html_run = InChild([&] {
    return Export(directory, n,
                  [&](exporting::TTopicSource& source) { return exporting::ExportHtml(source, html); });
  });
  int result = 0;
  if (!pdf_run.ok || !html_run.ok) {
    std::fprintf(stderr, "an export failed\n");
    result = 1;
  } else {
    std::ifstream in(pdf, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const int64_t bookmarks = CountIn(bytes.str(), "/Title <FEFF");
    int64_t pages = 0;
    for (const auto& entry : fs::directory_iterator(html / "topics"))
      pages += entry.path().extension() == ".html";
    if (bookmarks != n || pages != n) {
      std::fprintf(stderr, "%lld bookmarks and %lld pages for %lld topics\n",
                   static_cast<long long>(bookmarks), static_cast<long long>(pages),
                   static_cast<long long>(n));
      result = 1;
    }
    report.Add({"export per topic", n, pdf_run.seconds * 1e9 / n, html_run.seconds * 1e9 / n});
    report.AddSize("output", fs::file_size(pdf), FolderBytes(html));
    report.AddSize("peak memory", pdf_run.peak_bytes, html_run.peak_bytes);
    std::printf("PDF export of %lld topics: %.1f s, peak memory %.0f MB, %.0f MB of PDF\n",
                static_cast<long long>(n), pdf_run.seconds, pdf_run.peak_bytes / 1e6,
                fs::file_size(pdf) / 1e6);
  }
  fs::remove_all(work);
  const int finished = report.Finish();
  return result != 0 ? result : finished;
}
