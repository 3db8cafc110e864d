// The knowledge base's type as the desktop finds it: by the data file's
// header whatever the file is called, by the name otherwise.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QTemporaryDir>

#include "engine/access/file_session.h"
#include "schema/topic_table_creation.h"

namespace kestrel::resources {
namespace {

constexpr const char* kKnowledgeBaseType = "application/x-kestrel-knowledge-base";

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

TEST(KnowledgeBaseMimeType, IsFoundByTheHeaderAndByTheDatName) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Only this folder's definitions: the database is read at its first use.
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("share/mime/packages")));
  ASSERT_TRUE(QFile::copy(QStringLiteral(KESTREL_MIME_XML), dir.filePath(QStringLiteral("share/mime/packages/kestrel.xml"))));
  qputenv("XDG_DATA_DIRS", dir.filePath(QStringLiteral("share")).toLocal8Bit());
  qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("home")).toLocal8Bit());

  engine::TFileSession session;
  ASSERT_TRUE(schema::CreateTopicTable(dir.path().toStdString() + "/", "kb.dat", session));
  ASSERT_TRUE(QFile::copy(dir.filePath(QStringLiteral("kb.DAT")), dir.filePath(QStringLiteral("kb-copy.bin"))));
  WriteFile(dir.filePath(QStringLiteral("list.dat")), "one\ntwo\n");
  WriteFile(dir.filePath(QStringLiteral("kb.txt")), "one\ntwo\n");
  // A data file of another table: version 3, but its first field is not "ID".
  QByteArray other = QByteArray(127, '\0') + QByteArray("\x01\x00\x04Name", 7);
  other[8] = 3;
  WriteFile(dir.filePath(QStringLiteral("other.bin")), other);

  struct TCase {
    const char* file;
    bool knowledge_base;
  };
  const QMimeDatabase types;
  for (const TCase& c : {TCase{"kb.DAT", true}, TCase{"kb-copy.bin", true}, TCase{"list.dat", true},
                         TCase{"kb.txt", false}, TCase{"other.bin", false}}) {
    SCOPED_TRACE(c.file);
    const QMimeType type = types.mimeTypeForFile(dir.filePath(QString::fromLatin1(c.file)));
    EXPECT_EQ(type.name() == QLatin1String(kKnowledgeBaseType), c.knowledge_base) << type.name().toStdString();
  }
}

}  // namespace
}  // namespace kestrel::resources
