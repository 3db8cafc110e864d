/*
 * Turns one kbtool invocation into a command run and an exit code. Run checks the command name
 * against the help map, answers help and version requests itself, and otherwise passes the parsed
 * line to a handler. Handlers report failure by throwing or, for some commands, by returning
 * false, and Run maps that to 0 for success, 1 for a failed command and 2 for a wrong command
 * line. Create, Info, List and Count follow one order: Require checks the line, a table object is
 * configured while closed, then opened, read or written, and closed. Results go to out_ and
 * complaints to err_, so piped output stays free of messages.
 */
#include "tools/kb_commands.h"

#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "engine/EngineTable.h"
#include "engine/access/file_session.h"
#include "engine/access/table_file_name.h"
#include "engine/data/data_file.h"
#include "engine/table_read_hold.h"
#include "schema/stored_date.h"
#include "schema/topic_schema.h"
#include "schema/topic_table_creation.h"
#include "tools/command_line.h"
#include "tools/json.h"
#include "tools/kb_data_commands.h"
#include "tools/kb_table.h"
#include "tools/topic_json.h"
#include "kestrel_version.h"

namespace kestrel::tools {
namespace {

using engine::TEngineTable;

// Goes to out_ when help is asked for without a command, and to err_ when the command is missing
// or unknown. A new command needs a line here, an entry in CommandHelp and a branch in Run;
// nothing checks the three against each other.
constexpr std::string_view kUsage =
    "usage: kbtool COMMAND KB [OPTIONS]\n"
    "KB is the knowledge base's data file, e.g. kb.dat.\n"
    "\n"
    "commands:\n"
    "  create KB [--empty]   make a new knowledge base\n"
    "  info KB               its files, fields, indexes and record count\n"
    "  list KB [OPTIONS]     its records as tab-separated lines or JSON\n"
    "  count KB [OPTIONS]    the number of its records\n"
    "  check KB              check its three files against each other\n"
    "  repair KB             back up its files and rebuild them from the records\n"
    "  tree KB               its topic tree as the editor shows it\n"
    "  get KB ID FIELD       one field of one record\n"
    "  put KB FILE|-         add or update records from JSON\n"
    "  delete KB ID          delete a record (--subtree: and all below it)\n"
    "  export-new KB         copy its records of Status 17 into the day's update table\n"
    "  import KB UPDATE      merge an update table's records into it by ID (--dry-run)\n"
    "  import-ctb KB FILE    add a CherryTree document (.ctb, .ctd) as new topics\n"
    "  import-md KB DIR      add a folder of Markdown and text files as new topics\n"
    "  search KB TEXT        find a text in the captions and pages of every record\n"
    "  export-html KB DIR    write the topic tree as HTML pages (--subtree ID)\n"
    "  export-md KB DIR      write the topic tree as Markdown files (--subtree ID)\n"
    "\n"
    "kbtool COMMAND --help explains a command; kbtool --version prints the version.\n";

// The keys double as the list of valid commands: Run refuses a name that is not found here before
// it looks at any branch. The text of an entry is printed for COMMAND --help and again after a
// usage error of that command, so it has to describe the options the handler passes to Require.
const std::map<std::string, std::string_view, std::less<>>& CommandHelp() {
  // Built on the first call and kept until the program ends, which is what makes returning a
  // reference valid. The values are views of string literals, so they stay valid as well; a view
  // of a string built at run time would dangle.
  static const std::map<std::string, std::string_view, std::less<>> help = {
      {"create",
       "usage: kbtool create KB [--empty]\n"
       "Makes a new knowledge base (its data, index and blob files) and posts the\n"
       "root record: ID 1, Parent 0, Topic \"Root\", Status 1.\n"
       "  --empty   leave the new knowledge base without any record\n"
       "An existing knowledge base is left untouched and the command fails.\n"},
      {"info",
       "usage: kbtool info KB\n"
       "Prints the knowledge base's files with their sizes, the number of records,\n"
       "the data file's header (versions, counters, record length, blob block size),\n"
       "the fields (name, type, size) and the indexes (name and fields).\n"},
      {"list",
       "usage: kbtool list KB [--index FIELDS] [--filter EXPR] [--filter-options N]\n"
       "                      [--format tsv|json]\n"
       "Prints a header line, then one line per record with the tab-separated\n"
       "fields ID, Parent, Sequence, Topic, Status, Modified (YYYY-MM-DD); a null\n"
       "field is empty. Tabs, line breaks and backslashes in Topic are written\n"
       "as \\t, \\n, \\r and \\\\.\n"
       "  --format json         a JSON array of objects with all ten fields instead:\n"
       "                        null as null, memos as UTF-8 text (Content\n"
       "                        unpacked), dates as \"YYYY-MM-DD\"\n"
       "  --index FIELDS        order by the index on these fields, separated by\n"
       "                        \";\" (default \"Parent;Sequence\"; \"\" is the\n"
       "                        primary index on ID)\n"
       "  --filter EXPR         only the records the filter expression selects,\n"
       "                        e.g. \"Status = 1\"\n"
       "  --filter-options N    the filter options (1 case-insensitive, 2 no\n"
       "                        partial compare; default 0)\n"},
      {"check",
       "usage: kbtool check KB\n"
       "Reads the knowledge base's data, index and blob files and checks them\n"
       "against each other: the headers and file sizes, every index as a whole tree\n"
       "holding exactly one right key per record, the \"Sys Deleted\" index, the\n"
       "chain of deleted records, every memo's block chain and the free blocks, and\n"
       "the record count. Prints each problem on a line (file: where: what) and a\n"
       "summary last; exits 0 when sound, 1 otherwise. It only reads, and may run\n"
       "while the editor has the knowledge base open.\n"},
      {"repair",
       "usage: kbtool repair KB\n"
       "Repairs a knowledge base that check finds damaged. It must be closed\n"
       "everywhere (the editor too). First its three files are copied to backups\n"
       "(kb.DAT.bak and so on; kb.DAT.bak1 when that name is taken). Then a\n"
       "partial record at the end of the data file is cut off, the indexes, the\n"
       "chain of deleted records and the record count are rebuilt from the\n"
       "records, and memos whose block chains are damaged are dropped from their\n"
       "records (each named with its record and field). Prints each change and\n"
       "the check afterwards; exits 0 when the knowledge base is then sound.\n"},
      {"count",
       "usage: kbtool count KB [--filter EXPR] [--filter-options N]\n"
       "Prints the number of records, or of those the filter selects.\n"
       "  --filter EXPR         a filter expression, e.g. \"Parent = 1\"\n"
       "  --filter-options N    the filter options (default 0)\n"},
      {"tree",
       "usage: kbtool tree KB\n"
       "Prints the topic tree as the editor builds it: one node per line, indented\n"
       "by two blanks per level, its caption followed by its ID in brackets.\n"
       "Children follow Sequence; a record whose Parent names no record, or\n"
       "itself, is shown at the top level.\n"},
      {"get",
       "usage: kbtool get KB ID FIELD [--raw]\n"
       "Prints one field of the record with that ID, followed by a line break;\n"
       "nothing for a null field. Memos are shown as UTF-8 text, Content unpacked.\n"
       "  --raw   a memo's bytes exactly as stored (Content packed or not), with\n"
       "          no line break added\n"},
      {"put",
       "usage: kbtool put KB FILE|- [--exclusive]\n"
       "Reads a JSON array of objects (from standard input for -), each with an\n"
       "\"ID\" and any of the other fields Parent, Topic, Status, Content, Sequence,\n"
       "Notes, Example, Code, Modified, as list --format json writes them. A known\n"
       "ID gets the fields given, a new ID is appended. An object without \"ID\" is\n"
       "appended with the next free ID, as the editor gives one, and \"new ID N\" is\n"
       "printed for it. Content from 1000 bytes on\n"
       "is stored packed, as the Tutor page stores it. The whole input is checked\n"
       "first: bad JSON, an unknown field or a wrong value changes no record.\n"
       "  --exclusive   open the knowledge base exclusively, for bulk loads\n"},
      {"delete",
       "usage: kbtool delete KB ID [--subtree]\n"
       "Deletes the record with that ID and prints its ID. A record with child\n"
       "records is refused unless --subtree is given. The records are first copied\n"
       "whole into the day's table DDeleted-YEAR-MONTH-DAY beside the knowledge base\n"
       "(with _2, _3 and so on when it holds one of their IDs already), whose\n"
       "data file is printed last: importing it brings them back with their IDs\n"
       "and Parents. When that copy fails, nothing is deleted.\n"
       "  --subtree   also delete every record below it in the tree, children\n"
       "              first; each deleted ID is printed in that order\n"},
      {"export-new",
       "usage: kbtool export-new KB [--dir DIR]\n"
       "Copies every record of Status 17 into the update table \"DUpdate-\" and\n"
       "today's date (e.g. DUpdate-2001-10-1), made when missing and emptied first,\n"
       "and prints its data file's name.\n"
       "  --dir DIR   the directory of the update table (default: the current one)\n"},
      {"import",
       "usage: kbtool import KB UPDATE [--dry-run]\n"
       "Merges the records of the table UPDATE (e.g. DUpdate-2001-10-1.DAT) by ID:\n"
       "a known ID gets Parent, Topic, Content, Example, Sequence, Modified and\n"
       "Status (Notes and Code stay), a new ID is appended with all ten fields.\n"
       "First every stored record the import changes is copied whole into a new\n"
       "table DReplaced-YEAR-MONTH-DAY beside the knowledge base (_2, _3 and so\n"
       "on after the day's first); importing that table undoes the changes. When\n"
       "that copy fails, nothing is imported.\n"
       "Prints how many records were updated, appended and left unchanged, the\n"
       "replaced records that look like a different topic (another Topic, and a\n"
       "Modified no later than the stored one or another Parent) by ID with both\n"
       "captions, and the table holding the replaced records.\n"
       "  --dry-run   print the same report and change nothing\n"},
      {"import-ctb",
       "usage: kbtool import-ctb KB FILE [--under ID]\n"
       "Adds the nodes of the CherryTree document FILE (.ctb: SQLite, .ctd: XML)\n"
       "as new topics in their tree order, with new IDs; no existing record\n"
       "changes. Rich text becomes the Tutor page with its bold, italic,\n"
       "underline, sizes, colours, alignment and links; plain-text and code nodes\n"
       "plain pages; pictures become pictures, tables and code boxes tables.\n"
       "Prints how many topics were made and everything not kept as it was.\n"
       "Refused, with nothing imported: a password-protected document, a file\n"
       "over its size limit (64 MB of XML, 512 MB of database), XML declaring\n"
       "entities, a tree with a cycle or deeper than 100 levels.\n"
       "  --under ID   the topic to add them under (default: the top level)\n"},
      {"import-md",
       "usage: kbtool import-md KB DIR [--under ID]\n"
       "Adds the folder tree DIR as new topics with new IDs; no existing record\n"
       "changes. A folder becomes a topic with its entries as children, a file\n"
       "NAME.md (or .markdown) a topic NAME whose Tutor page is the Markdown\n"
       "converted (headings, emphasis, lists, links, code), NAME.txt a topic\n"
       "with the plain text; a folder and a file of the same name make one\n"
       "topic. Entries follow their names' order; names starting with \".\" are\n"
       "passed over; front matter is left out. Files over 8 MB, other files and\n"
       "links are left out and reported.\n"
       "Prints how many topics were made and everything not kept as it was.\n"
       "  --under ID   the topic to add them under (default: the top level)\n"},
      {"search",
       "usage: kbtool search KB TEXT [--case] [--words] [--fields LIST]\n"
       "Finds TEXT in every record, in ID order: in the caption (Topic) and in the\n"
       "plain text of the pages Content (the Tutor text, unpacked), Example and\n"
       "Notes, as the editor shows them. Prints one line per match: the ID, the\n"
       "field and the line of text around the match, which is put in [brackets]\n"
       "(tab-separated). Letter case is ignored, accented letters included, unless\n"
       "--case is given. A page that cannot be read is named on standard error,\n"
       "the search goes on, and the exit code is 1.\n"
       "  --case          match letter case exactly\n"
       "  --words         only whole words: no letter or digit just before or after\n"
       "  --fields LIST   search only these of Topic, Content, Example, Notes,\n"
       "                  separated by commas (default: all four)\n"},
      {"export-html",
       "usage: kbtool export-html KB DIR [--subtree ID]\n"
       "Writes the topic tree into the folder DIR, which must be new or empty, as\n"
       "HTML that a browser opens from the disk: DIR/index.html holds the tree as\n"
       "nested lists of links, DIR/topics/topic-ID.html each topic with its Tutor,\n"
       "Notes and Example pages (fonts, sizes, bold, italic, underline, colours,\n"
       "highlight, alignment, indents, bullets, tables and links kept), and\n"
       "DIR/topics/pictures the pages' pictures as files. Prints the number of\n"
       "topics written. A page that cannot be read is named on standard error and\n"
       "left out, the export goes on, and the exit code is 1.\n"
       "  --subtree ID   only the topic with that ID and those below it\n"},
      {"export-md",
       "usage: kbtool export-md KB DIR [--subtree ID]\n"
       "Writes the topic tree into the folder DIR, which must be new or empty, as\n"
       "Markdown: one file CAPTION.md per topic, the topics below it in the folder\n"
       "CAPTION beside it. Each file starts with front matter (id, title, status,\n"
       "date, order among its siblings) followed by the Tutor page and, when not\n"
       "blank, the Notes and Example pages under the headings \"## Notes\" and\n"
       "\"## Example\". Bold, italic, fixed-pitch text, bullets, links and\n"
       "pictures (in DIR/_pictures) are kept; underline, colours, sizes and\n"
       "indents are not, Markdown having none. Characters a file name cannot hold\n"
       "become \"_\", and captions that share a name get \" (2)\", \" (3)\" and so\n"
       "on. Prints the number of topics written; a page that cannot be read is\n"
       "named on standard error, and the exit code is 1.\n"
       "  --subtree ID   only the topic with that ID and those below it\n"},
  };
  return help;
}

// The table object of the knowledge base at `path`, not yet open.
std::unique_ptr<TEngineTable> MakeTable(const std::string& path) {
  // The engine addresses a table by directory and name, not by one path, so the path is split
  // here. Create splits its path with the same function, so the table it opens afterwards is the
  // one it has just made.
  const TTablePath parts = SplitTablePath(path);
  // Read-only mode, index and filter are left at their defaults. The caller sets those it needs
  // before Open; Create sets none of them, because it has to write.
  auto table = std::make_unique<TEngineTable>();
  table->SetDatabaseName(parts.directory);
  table->SetTableName(parts.name);
  return table;
}

// Opens with the filter of --filter / --filter-options in force.
void OpenFiltered(TEngineTable& table, TCommandLine& line) {
  // Both callers, List and Count, only read, so the table is opened without the right to change
  // it.
  table.SetReadOnly(true);
  // Both options are fetched before the table is touched: a value such as "--filter-options abc"
  // throws EUsageError here, while nothing is open yet.
  std::optional<int> options = line.IntegerValue("--filter-options");
  std::optional<std::string> filter = line.Value("--filter");
  // Options given without --filter are stored but select nothing, since filtering is switched on
  // only in the next block; every record is then listed or counted.
  if (options) table.SetFilterOptions(*options);
  if (filter) {
    table.SetFilter(*filter);
    // Setting the expression does not by itself put it in force; this switch does. Both are set
    // before Open, so the first record the caller sees is already a selected one.
    table.SetFiltered(true);
  }
  table.Open();
}

// The name of a field type as info prints it. The four named kinds are the ones given a word here;
// another kind is shown as "type " and its number, so that info can still describe a table holding
// such fields instead of failing.
std::string TypeName(engine::TFieldType kind) {
  switch (kind) {
    case engine::kFieldString:
      return "string";
    case engine::kFieldInteger:
      return "integer";
    case engine::kFieldMemo:
      return "memo";
    case engine::kFieldDate:
      return "date";
    default:
      return "type " + std::to_string(static_cast<int>(kind));
  }
}

// A null gives an empty text and a stored 0 gives "0", so the two stay apart in the listing. A
// record with ID 5, a null Parent and Sequence 3 starts its line with "5", two tabs and "3", and
// the columns keep their places.
std::string IntegerText(const engine::TField& field) {
  return field.IsNull() ? std::string() : std::to_string(field.AsInteger());
}

// Gives a null date as empty text, a valid one as YYYY-MM-DD, and one that has no calendar date as
// a plain number. The listing therefore goes on past a damaged date and still shows what is
// stored.
std::string DateText(const engine::TField& field) {
  if (field.IsNull()) return {};
  // A date no calendar holds (a damaged record) shows as its day number, as in JSON.
  const double date_time = field.AsDateTime();
  // The namespace has to be written out: this calls the schema's conversion of a day number, not
  // the function it stands in. An empty optional means that the number has no calendar date.
  const std::optional<std::string> text = schema::DateText(date_time);
  // WriteJson formats the number, so that the tab-separated listing and the JSON one write the
  // same damaged value in the same digits.
  return text ? *text : WriteJson(TJsonValue::Number(date_time));
}

}  // namespace

// Runs one command and returns the exit code for the process. The order of the checks matters:
// version, missing command, unknown command, help, and only then the handler, so none of the
// earlier answers opens a knowledge base.
int TKbCommands::Run(const std::vector<std::string>& arguments) {
  // Recognised only as the sole argument, and before TCommandLine is built, because it is neither
  // a command nor an option that a handler accepts.
  if (arguments.size() == 1 && arguments.front() == "--version") {
    out_ << "kbtool " << KESTREL_VERSION_TEXT << "\n";
    return 0;
  }
  TCommandLine line(arguments);
  const auto& help = CommandHelp();
  auto entry = help.find(line.Command());
  // The lookup above may have found nothing; entry is not dereferenced until the comparison with
  // end() below has passed. An empty command is dealt with first, so that it gets the plain usage
  // text and not an "unknown command" message with an empty name.
  if (line.Command().empty()) {
    // Help that was asked for is a result: it goes to out_ with code 0. The same text after a bare
    // "kbtool" is a complaint and goes to err_ with code 2.
    if (line.Help()) {
      out_ << kUsage;
      return 0;
    }
    err_ << kUsage;
    return 2;
  }
  // Tested before Help(), so "kbtool nosuch --help" is refused as unknown with code 2; there would
  // be no entry to print for it.
  if (entry == help.end()) {
    err_ << "kbtool: unknown command '" << line.Command() << "'\n" << kUsage;
    return 2;
  }
  if (line.Help()) {
    out_ << entry->second;
    return 0;
  }
  // From here on a handler may throw. Handlers without a result, such as Create, report failure
  // only that way, and a normal return from them falls through to the 0 at the end.
  try {
    if (line.Command() == "create") {
      Create(line);
    } else if (line.Command() == "info") {
      Info(line);
    } else if (line.Command() == "list") {
      List(line);
    } else if (line.Command() == "count") {
      Count(line);
    } else if (line.Command() == "tree") {
      Tree(line, out_);
    } else if (line.Command() == "get") {
      Get(line, out_);
    } else if (line.Command() == "put") {
      // Standard input is handed over as a stream, since put reads its JSON from there when the
      // file argument is "-".
      Put(line, std::cin, out_);
    } else if (line.Command() == "delete") {
      DeleteRecords(line, out_);
    } else if (line.Command() == "export-new") {
      ExportNew(line, out_);
    } else if (line.Command() == "import") {
      Import(line, out_);
    } else if (line.Command() == "export-html") {
      // False means that a page could not be read and was left out. The other topics are still
      // written, and the 1 tells a script that the export is incomplete.
      return ExportHtml(line, out_, err_) ? 0 : 1;
    } else if (line.Command() == "export-md") {
      return ExportMarkdown(line, out_, err_) ? 0 : 1;
    } else if (line.Command() == "import-ctb") {
      ImportCherryTree(line, out_);
    } else if (line.Command() == "import-md") {
      ImportMarkdown(line, out_);
    } else if (line.Command() == "search") {
      return Search(line, out_, err_) ? 0 : 1;
    } else if (line.Command() == "check") {
      // The findings themselves are printed by Check as results on out_; the exit code only says
      // whether the report was sound.
      return Check(line) ? 0 : 1;
    } else {
      // Reached only by "repair", the one key of CommandHelp without a test above. A command added
      // to the help map but not to this chain would land here and run a repair on the user's
      // files, so add its branch first.
      return Repair(line) ? 0 : 1;
    }
  } catch (const EUsageError& error) {
    // This handler has to stand before the one for std::exception, from which EUsageError derives;
    // otherwise a wrong option would end with 1 and without the command's help.
    err_ << "kbtool: " << error.what() << "\n" << entry->second;
    return 2;
  } catch (const std::bad_alloc&) {
    // Also derived from std::exception, hence caught before it. The text is fixed because what()
    // of bad_alloc is an implementation's own wording and would tell a user little.
    err_ << "There is not enough memory for this command.\n";
    return 1;
  } catch (const std::exception& error) {
    err_ << error.what() << "\n";
    return 1;
  }
  return 0;
}

void TKbCommands::Create(TCommandLine& line) {
  // Require comes before KnowledgeBase() here and in the other handlers: KnowledgeBase() returns
  // the first positional argument without checking that there is one, and Require is what
  // guarantees exactly one.
  line.Require({}, {"--empty"});
  const TTablePath file = SplitTablePath(line.KnowledgeBase());
  // A false result means that the table exists already. Creation and the test for an existing
  // table are one call, so no separate check is needed here.
  if (!schema::CreateTopicTable(file.directory, file.name)) {
    // A runtime_error and not an EUsageError, because the command line itself was right: Run then
    // prints the message without the help text and returns 1.
    throw std::runtime_error("The knowledge base " + line.KnowledgeBase() +
                             " exists already; nothing was changed.");
  }
  if (line.Flag("--empty")) return;
  std::unique_ptr<TEngineTable> table = MakeTable(line.KnowledgeBase());
  table->Open();
  // Append starts a new record in memory for the field values below; Post stores it. The values
  // have to be set between the two calls.
  table->Append();
  table->FieldByName(schema::kFieldId).SetAsInteger(schema::kRootRecord.id);
  // The root's Parent is 0 and its ID is 1. No record has ID 0 in the new table, so the root has
  // no parent and stands at the top level of the tree.
  table->FieldByName(schema::kFieldParent).SetAsInteger(schema::kRootRecord.parent);
  table->FieldByName(schema::kFieldTopic).SetAsString(schema::kRootRecord.topic);
  table->FieldByName(schema::kFieldStatus).SetAsInteger(schema::kRootRecord.status);
  table->Post();
  table->Close();
}

void TKbCommands::Info(TCommandLine& line) {
  line.Require({}, {});
  std::unique_ptr<TEngineTable> table = MakeTable(line.KnowledgeBase());
  // Set before Open, like every setting in these handlers; info changes nothing in the knowledge
  // base.
  table->SetReadOnly(true);
  table->Open();
  // The directory is joined to the file names below without a separator, so TableDirectory has to
  // return it ready to serve as a prefix.
  const std::string directory = engine::TableDirectory(table->DatabaseName());
  out_ << "files:\n";
  for (std::string_view extension :
       {engine::kDataExtension, engine::kIndexExtension, engine::kBlobExtension}) {
    const std::string path = directory + engine::TableFileName(table->TableName(), extension);
    std::error_code error;
    // The overload with an error code does not throw, so a file whose size cannot be read is shown
    // as "missing" and the rest of the information still follows.
    const auto size = std::filesystem::file_size(path, error);
    out_ << "  " << path << "\t" << (error ? std::string("missing") : std::to_string(size) + " bytes")
         << "\n";
  }
  out_ << "records: " << table->RecordCount() << "\n";
  // The table is still open at this point, so the data file is opened a second time beside it.
  // Both openings are read-only.
  PrintHeader(directory + engine::TableFileName(table->TableName(), engine::kDataExtension));
  out_ << "fields:\n";
  for (int i = 0; i < table->FieldCount(); ++i) {
    const engine::TField& field = table->Fields(i);
    out_ << "  " << (i + 1) << "\t" << field.Name() << "\t" << TypeName(field.Kind());
    // The size is printed for strings alone; the lines of other fields end after the type, so a
    // reader of this output must not expect a fourth column.
    if (field.Kind() == engine::kFieldString) out_ << "\t" << field.Size();
    out_ << "\n";
  }
  out_ << "indexes:\n";
  const engine::TIndexDefs& indexes = table->IndexDefs();
  for (size_t i = 0; i < indexes.Count(); ++i) {
    // The primary index has an empty name in the definitions; the placeholder keeps the first
    // column from being blank.
    out_ << "  " << (indexes[i].name.empty() ? std::string("(primary)") : indexes[i].name) << "\t"
         << indexes[i].fields << "\n";
  }
  table->Close();
}

// The header is read from a read-only data file of its own: the table object
// does not show it.
void TKbCommands::PrintHeader(const std::string& data_path) {
  engine::TDataFile file(engine::TFileSession::Instance());
  file.SetFileName(data_path);
  file.SetReadOnly(true);
  file.Open();
  const engine::TDataHeader& header = file.Header();
  // The format version is cast to int so that it prints as a number even if its type is a single
  // byte, which a stream would write as a character.
  out_ << "header:\n"
       << "  format version\t" << static_cast<int>(header.FormatVersion()) << "\n"
       << "  version words\t" << header.VersionWordA() << " " << header.VersionWordB() << "\n"
       << "  update counter\t" << header.UpdateCounter() << "\n"
       << "  next record number\t" << header.NextRecordNumber() << "\n"
       << "  first free record\t" << header.FirstFreeRecord() << "\n"
       << "  last unique id\t" << header.LastUniqueId() << "\n"
       << "  record length\t" << header.RecordLength() << "\n"
       << "  fields\t" << header.FieldCount() << " (" << header.BlobFieldCount() << " memo)\n"
       << "  blob block size\t" << header.BlobBlockSize() << "\n"
       << "  language and sort id\t" << header.LanguageId() << " " << header.SortId() << "\n"
       << "  encrypted\t" << (header.Encrypted() ? "yes" : "no") << "\n";
  file.Close();
}

void TKbCommands::List(TCommandLine& line) {
  line.Require({"--index", "--filter", "--filter-options", "--format"}, {});
  const std::string format = line.Value("--format").value_or("tsv");
  // Checked before the table object is made, so a wrong format costs no file access and is
  // answered with the help for list.
  if (format != "tsv" && format != "json") throw EUsageError("--format is tsv or json, not '" + format + "'");
  std::unique_ptr<TEngineTable> table = MakeTable(line.KnowledgeBase());
  // The default applies only when --index is absent. An explicit "" is a given value, is passed on
  // as it is, and selects the primary index on ID. The index is set before OpenFiltered, which
  // opens the table.
  table->SetIndexFieldNames(line.Value("--index").value_or(std::string(schema::kParentTopicFields)));
  OpenFiltered(*table, line);
  if (format == "json") {
    ListJson(*table, out_);
    table->Close();
    return;
  }
  // One consistent picture: no post of another process lands in the listing.
  std::optional<engine::TTableReadHold> hold(std::in_place, *table);
  // The references are looked up once and used for every row: the field objects stay the same
  // while First and Next move the table, and their values follow the current record.
  const engine::TField& id = table->FieldByName(schema::kFieldId);
  const engine::TField& parent = table->FieldByName(schema::kFieldParent);
  const engine::TField& sequence = table->FieldByName(schema::kFieldSequence);
  const engine::TField& topic = table->FieldByName(schema::kFieldTopic);
  const engine::TField& status = table->FieldByName(schema::kFieldStatus);
  const engine::TField& modified = table->FieldByName(schema::kFieldModified);
  out_ << "ID\tParent\tSequence\tTopic\tStatus\tModified\n";
  // Eof is tested before the first row is printed, so an empty table or a filter that selects
  // nothing leaves just the header line.
  for (table->First(); !table->Eof(); table->Next()) {
    out_ << IntegerText(id) << "\t" << IntegerText(parent) << "\t" << IntegerText(sequence) << "\t"
         << (topic.IsNull() ? std::string() : OneLineText(topic.AsString())) << "\t" << IntegerText(status)
         << "\t" << DateText(modified) << "\n";
  }
  // The hold has to end while the table is still open, and the optional makes that possible: a
  // plain local would last until the function returns, after Close. If the loop throws, the hold
  // is still destroyed before the table, being declared after it.
  hold.reset();
  table->Close();
}

void TKbCommands::Count(TCommandLine& line) {
  line.Require({"--filter", "--filter-options"}, {});
  std::unique_ptr<TEngineTable> table = MakeTable(line.KnowledgeBase());
  OpenFiltered(*table, line);
  // No loop is needed: with a filter in force RecordCount counts the selected records. With
  // --filter "Parent = 1" it prints how many children record 1 has, and without a filter the
  // number of all records.
  out_ << table->RecordCount() << "\n";
  table->Close();
}

}  // namespace kestrel::tools
