#include "app/chrome/password_dialog.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "engine/access/file_session.h"
#include "engine/access/password_list.h"

namespace kestrel::app::chrome {
namespace {

enum class TStep { kType, kClear, kAdd, kRemove, kRemoveAll };

struct TExpect {
  bool add;
  bool remove;
  bool ok;
};

struct TScript {
  const char* name;
  std::vector<std::pair<TStep, TExpect>> steps;
  const char* typed;  // the text of kType steps
};

void RunStep(TEnginePasswordDialog& dialog, TStep step, const char* typed) {
  switch (step) {
    case TStep::kType:
      QTest::keyClicks(&dialog.Field(), typed);
      break;
    case TStep::kClear:
      dialog.Field().clear();
      break;
    case TStep::kAdd:
      dialog.AddButton().click();
      break;
    case TStep::kRemove:
      dialog.RemoveButton().click();
      break;
    case TStep::kRemoveAll:
      dialog.RemoveAllButton().click();
      break;
  }
}

TEST(EnginePasswordDialogTest, ButtonsFollowTheFieldAndWhatWasAdded) {
  const TScript scripts[] = {
      {"typing and clearing",
       {{TStep::kType, {true, true, true}}, {TStep::kClear, {false, false, false}}},
       "a"},
      {"an added password keeps OK",
       {{TStep::kType, {true, true, true}}, {TStep::kAdd, {false, false, true}}},
       "b"},
      {"removing clears the field",
       {{TStep::kType, {true, true, true}}, {TStep::kRemove, {false, false, false}}},
       "c"},
  };
  for (const TScript& script : scripts) {
    SCOPED_TRACE(script.name);
    engine::TPasswordList passwords;
    TEnginePasswordDialog dialog(passwords);
    EXPECT_FALSE(dialog.AddButton().isEnabled());
    EXPECT_FALSE(dialog.RemoveButton().isEnabled());
    EXPECT_FALSE(dialog.OkButton().isEnabled());
    EXPECT_TRUE(dialog.RemoveAllButton().isEnabled());
    EXPECT_TRUE(dialog.CancelButton().isEnabled());
    for (const auto& [step, expect] : script.steps) {
      RunStep(dialog, step, script.typed);
      EXPECT_EQ(dialog.AddButton().isEnabled(), expect.add);
      EXPECT_EQ(dialog.RemoveButton().isEnabled(), expect.remove);
      EXPECT_EQ(dialog.OkButton().isEnabled(), expect.ok);
    }
  }
}

TEST(EnginePasswordDialogTest, TextsMaskAndDefaultButton) {
  engine::TPasswordList passwords;
  TEnginePasswordDialog dialog(passwords);
  EXPECT_EQ(dialog.windowTitle(), "Enter password");
  EXPECT_EQ(dialog.Field().echoMode(), QLineEdit::Password);
  EXPECT_EQ(dialog.AddButton().text(), "&Add");
  EXPECT_EQ(dialog.RemoveButton().text(), "&Remove");
  EXPECT_EQ(dialog.RemoveAllButton().text(), "Re&move all");
  EXPECT_EQ(dialog.OkButton().text(), "&OK");
  EXPECT_EQ(dialog.CancelButton().text(), "Cancel");
  EXPECT_TRUE(dialog.OkButton().isDefault());
}

TEST(EnginePasswordDialogTest, ButtonsChangeTheSessionsPasswordList) {
  engine::TPasswordList passwords;
  passwords.Add("old");
  TEnginePasswordDialog dialog(passwords);
  QTest::keyClicks(&dialog.Field(), "Secret");
  dialog.AddButton().click();
  EXPECT_TRUE(passwords.Contains("Secret"));
  EXPECT_FALSE(passwords.Contains("secret"));
  EXPECT_TRUE(dialog.Field().text().isEmpty());
  EXPECT_FALSE(dialog.isHidden() && dialog.result() == QDialog::Accepted);

  QTest::keyClicks(&dialog.Field(), "old");
  dialog.RemoveButton().click();
  EXPECT_FALSE(passwords.Contains("old"));
  EXPECT_TRUE(passwords.Contains("Secret"));

  // Typed as the engine stores text: Windows-1252 where every character fits.
  dialog.Field().setText(QString::fromUtf8("M\u00fcller"));
  dialog.AddButton().click();
  EXPECT_TRUE(passwords.Contains("M\xfcller"));

  dialog.RemoveAllButton().click();
  EXPECT_FALSE(passwords.Contains("Secret"));
  EXPECT_FALSE(passwords.Contains("M\xfcller"));
}

TEST(EnginePasswordDialogTest, OkAddsTheTextAndAnswersYesCancelAnswersNo) {
  struct TCase {
    bool ok;
    QDialog::DialogCode result;
    bool listed;
  };
  for (const TCase& c : {TCase{true, QDialog::Accepted, true}, TCase{false, QDialog::Rejected, false}}) {
    SCOPED_TRACE(c.ok);
    engine::TPasswordList passwords;
    TEnginePasswordDialog dialog(passwords);
    dialog.show();
    QTest::keyClicks(&dialog.Field(), "pw");
    (c.ok ? dialog.OkButton() : dialog.CancelButton()).click();
    EXPECT_EQ(dialog.result(), c.result);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(passwords.Contains("pw"), c.listed);
  }
}

TEST(EnginePasswordDialogTest, SessionsRequestAsksThePromptOnItsList) {
  engine::TFileSession session;
  engine::TPasswordList* asked = nullptr;
  for (bool answer : {true, false}) {
    InstallPasswordRequest(session, [&](engine::TPasswordList& list) {
      asked = &list;
      return answer;
    });
    bool go_on = !answer;
    session.OnPassword(go_on);
    EXPECT_EQ(go_on, answer);
    EXPECT_EQ(asked, &session.Passwords());
  }
}

}  // namespace
}  // namespace kestrel::app::chrome
