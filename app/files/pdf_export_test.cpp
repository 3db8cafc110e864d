// kestrel --export-pdf as a user runs it: the built editor without a
// display, on knowledge bases kbtool makes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/testing/temp_dir.h"

namespace kestrel::app::files {
namespace {

using ::testing::HasSubstr;

// The outcome of one program run; an exit code of -1 means that none was obtained.
struct TRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Makes one shell word of any argument. Nothing is special between single quotes but the quote
// itself, so each one closes the string, adds an escaped quote and opens it again: a'b becomes
// 'a'\''b'.
std::string Quoted(const std::string& argument) {
  std::string result = "'";
  for (char c : argument) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return result + "'";
}

// Read as binary, since a PDF is not text. A file that cannot be opened gives an empty string,
// which then fails the caller's comparison.
std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class PdfExportTest : public ::testing::Test {
 protected:
  // Each test starts with its own kb.dat, filled from the JSON fixture. The assertions are fatal,
  // so a test body does not run on a base that could not be made.
  void SetUp() override {
    ASSERT_EQ(Run(KBTOOL_PATH, {"create", "kb.dat", "--empty"}).exit_code, 0);
    ASSERT_EQ(Run(KBTOOL_PATH, {"put", "kb.dat", std::string(EXPORT_FIXTURES) + "/kb.json"}).exit_code, 0);
  }

  // Runs `program` in the test's directory with no display to talk to.
  TRun Run(const std::string& program, const std::vector<std::string>& arguments) {
    // QT_QPA_PLATFORM is unset along with the displays, so that the program has to choose the
    // offscreen platform by itself, whatever the environment of the test run.
    std::string command = "cd " + Quoted(dir_.Path()) +
                          " && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + Quoted(program);
    for (const std::string& argument : arguments) command += " " + Quoted(argument);
    // Both files are overwritten by the next run, so their contents are read into the result right
    // away.
    command += " >" + Quoted(dir_.File(".out")) + " 2>" + Quoted(dir_.File(".err"));
    const int status = std::system(command.c_str());
    TRun run;
    // system() returns a wait status and not the exit code, which has to be taken out of it; -1
    // matches no code a test expects.
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadAll(dir_.File(".out"));
    run.err = ReadAll(dir_.File(".err"));
    return run;
  }

  TRun Export(const std::vector<std::string>& arguments) {
    std::vector<std::string> line = {"--export-pdf"};
    line.insert(line.end(), arguments.begin(), arguments.end());
    return Run(KESTREL_PATH, line);
  }

  // The bookmark titles of the file, in the order they are written, as the
  // outline's UTF-16 hex strings decode for ASCII captions.
  std::vector<std::string> Bookmarks(const std::string& file) {
    const std::string pdf = ReadAll(dir_.File(file));
    std::vector<std::string> titles;
    // FEFF is the byte order mark that opens a UTF-16 string; it stays outside the group, so only
    // the characters are captured.
    const std::regex title("/Title <FEFF([0-9A-F]*)>");
    for (auto match = std::sregex_iterator(pdf.begin(), pdf.end(), title); match != std::sregex_iterator();
         ++match) {
      const std::string hex = (*match)[1];
      std::string text;
      // Four hex digits make one character: 0052006F006F0074 is read as 52, 6F, 6F, 74, which is
      // "Root".
      for (size_t i = 0; i + 4 <= hex.size(); i += 4)
        text += static_cast<char>(std::stoi(hex.substr(i, 4), nullptr, 16));
      titles.push_back(text);
    }
    return titles;
  }

  testing::TTempDir dir_;
};

TEST_F(PdfExportTest, TheTreeBecomesOnePdfWithABookmarkPerTopicInTreeOrder) {
  const TRun run = Export({"kb.dat", "out.pdf"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "7 topics written to out.pdf\n");
  const std::string pdf = ReadAll(dir_.File("out.pdf"));
  EXPECT_TRUE(pdf.starts_with("%PDF-"));
  EXPECT_THAT(pdf, HasSubstr("/PageMode /UseOutlines"));
  // The captions include an ampersand, slashes, a backslash, two that differ only in case and one
  // of 250 characters; all must arrive unchanged.
  const std::vector<std::string> expected = {"Root", "Pictures & tables", "../../escape",       "Same",
                                             "same", "a/b\\c:d",          std::string(250, 'x')};
  EXPECT_EQ(Bookmarks("out.pdf"), expected);
  // The outline's nesting and the text, where the tools to read them are there.
  if (std::system("command -v qpdf >/dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system(("qpdf --check " + Quoted(dir_.File("out.pdf")) + " >/dev/null").c_str()), 0);
  }
  if (std::system("command -v pdftotext >/dev/null 2>&1") == 0) {
    ASSERT_EQ(std::system(
                  ("pdftotext " + Quoted(dir_.File("out.pdf")) + " " + Quoted(dir_.File("out.txt"))).c_str()),
              0);
    const std::string text = ReadAll(dir_.File("out.txt"));
    const std::vector<std::string> in_order = {
        "Root",         "Bold", "plain notes", "Pictures & tables", "Example", "an example",
        "../../escape", "deep", "Same",        "# not a heading"};
    size_t at = 0;
    // Each search starts where the last piece was found, so a piece that appears only earlier in
    // the text fails. A missing piece leaves the position as it is, and the remaining ones are
    // still checked.
    for (const std::string& piece : in_order) {
      const size_t found = text.find(piece, at);
      EXPECT_NE(found, std::string::npos) << piece << " after position " << at;
      if (found != std::string::npos) at = found;
    }
  }
}

TEST_F(PdfExportTest, ASubtreeAndAnEmptyKnowledgeBaseGiveDocumentsToo) {
  ASSERT_EQ(Export({"kb.dat", "sub.pdf", "--subtree", "2"}).exit_code, 0);
  // The subtree includes the topic it is named by, so its own bookmark comes first.
  EXPECT_EQ(Bookmarks("sub.pdf"), (std::vector<std::string>{"Pictures & tables", "../../escape"}));
  ASSERT_EQ(Run(KBTOOL_PATH, {"create", "empty.dat", "--empty"}).exit_code, 0);
  const TRun empty = Export({"empty.dat", "empty.pdf"});
  ASSERT_EQ(empty.exit_code, 0) << empty.err;
  EXPECT_EQ(empty.out, "0 topics written to empty.pdf\n");
  // An empty base still gets a page. The line end in the pattern matters: without it "/Type
  // /Pages", the page tree, would match too.
  EXPECT_THAT(ReadAll(dir_.File("empty.pdf")), HasSubstr("/Type /Page\n"));
  EXPECT_TRUE(Bookmarks("empty.pdf").empty());
}

// Tells the two failing codes apart: 2 for a command line that cannot be understood, 1 for a
// well-formed one whose export fails.
TEST_F(PdfExportTest, BadCommandLinesAreRefusedWithTheirReason) {
  struct TCase {
    std::vector<std::string> arguments;
    int exit_code;
    std::string message;
  };
  const std::vector<TCase> cases = {
      {{"kb.dat"}, 2, "KB OUT.pdf"},
      {{"kb.dat", "out.pdf", "--subtree", "two"}, 2, "whole number"},
      {{"kb.dat", "out.pdf", "--subtree", "99"}, 1, "The knowledge base has no topic with ID 99."},
      {{"missing.dat", "out.pdf"}, 1, "Engine Error # "},
      {{"kb.dat", "no/such/folder/out.pdf"}, 1, "Cannot write no/such/folder/out.pdf"},
  };
  for (const TCase& c : cases) {
    const TRun run = Export(c.arguments);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.message)) << c.arguments.back();
  }
  // Three of the cases name out.pdf as their output, and none may leave it behind: Export() opens
  // the table and makes the source before ExportPdf() starts the file.
  EXPECT_FALSE(std::ifstream(dir_.File("out.pdf")).good());
  const TRun help = Export({"--help"});
  // Asking for help is not an error: it gives 0, and the text goes to standard output.
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_THAT(help.out, HasSubstr("--subtree"));
}

}  // namespace
}  // namespace kestrel::app::files
