// TAboutBox2: the About dialog. Page "About me..." names the product, its
// version, copyright, credit lines and links; page "System" shows the system
// data read when the dialog is created; page "Credits" scrolls the credits
// list once each time it is chosen and then shows its pictures and links.
//
// The editor creates one box per About command and shows it with exec(). The
// services are seams: a test hands in fixed system data, a launcher that
// records or refuses addresses and dialogs that answer without a screen.
#pragma once

#include <QDialog>
#include <memory>
#include <optional>

#include "about/about_settings.h"
#include "about/version_info.h"

class QLabel;
class QTabWidget;
class QTimer;

namespace kestrel::richbar::dialogs {
class TDialogs;
}  // namespace kestrel::richbar::dialogs

namespace kestrel::about {

class TLauncher;
class TLightupLabel;
class TMarquee;
class TSystemData;

struct TAboutServices {
  const TSystemData* system_data = nullptr;  // null: the running Linux system
  TLauncher* launcher = nullptr;             // null: the desktop's browser and mail program
  richbar::dialogs::TDialogs* dialogs = nullptr;  // null: real message boxes
  TAboutSettings settings = DefaultAboutSettings();
  // nullopt: a program without version information.
  std::optional<TVersionInfo> version_info = CompiledVersionInfo();
};

class TAboutBox2 : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kClientWidth = 357;
  static constexpr int kClientHeight = 375;
  static constexpr int kPictureMilliseconds = 2500;

  // The services not given are made and owned by the box; those given must
  // outlive it.
  explicit TAboutBox2(QWidget* parent = nullptr, TAboutServices services = {});
  ~TAboutBox2() override;

  // Event handlers.
  void PageControl1Change(int index);
  void Timer1Timer();
  void LightupLabel2Click(const TLightupLabel& link);
  void UPGlowLabel2Click();
  void Marquee2Done();
  void BitBtn1Click();

 private:
  void BuildAboutPage();
  void BuildSystemPage();
  void BuildCreditsPage();
  void ReadVersionInfo();
  void FormCreate();
  void ShowLaunchFailure();

  std::unique_ptr<TSystemData> own_system_data_;
  std::unique_ptr<TLauncher> own_launcher_;
  std::unique_ptr<richbar::dialogs::TDialogs> own_dialogs_;
  const TSystemData* system_data_;
  TLauncher* launcher_;
  richbar::dialogs::TDialogs* dialogs_;
  TAboutSettings settings_;
  std::optional<TVersionInfo> version_info_;

  QTabWidget* page_control_;
  QTimer* timer1_;
  QLabel* version_label_ = nullptr;
  QLabel* copyright_label_ = nullptr;
  QLabel* image2_ = nullptr;
  QLabel* image3_ = nullptr;
  TLightupLabel* mail_link_ = nullptr;
  TMarquee* marquee2_ = nullptr;
  // Image4, Image5, Image6, LightupLabel4, LightupLabel5, LightupLabel6.
  QList<QWidget*> credits_overlay_;
};

}  // namespace kestrel::about
