#include "about/about_box2.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <utility>

#include "about/launcher.h"
#include "about/lightup_label.h"
#include "about/marquee.h"
#include "about/system_data.h"
#include "about/system_rows.h"
#include "resources/pictures.h"
#include "richbar/dialogs/dialogs.h"

namespace kestrel::about {
namespace {

constexpr int kPictureSize = 64;

// Plain text format keeps Qt from reading markup in a caption or setting. The size is measured
// with the font in force here, so a caller that changes the font has to call adjustSize() again.
QLabel* TextLabel(QWidget* page, const char* name, const QString& text, const QPoint& at) {
  auto* label = new QLabel(text, page);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->move(at);
  label->adjustSize();
  return label;
}

void SetTextColour(QWidget& widget, const QColor& colour) {
  QPalette palette = widget.palette();
  palette.setColor(QPalette::WindowText, colour);
  widget.setPalette(palette);
}

QFont TitleFont(const QFont& base) {
  QFont font = base;
  font.setPointSize(18);
  font.setBold(true);
  font.setItalic(true);
  return font;
}

QLabel* Picture(QWidget* page, const char* name, int image_number, const QRect& place) {
  auto* picture = new QLabel(page);
  picture->setObjectName(QString::fromLatin1(name));
  picture->setAlignment(Qt::AlignCenter);
  picture->setPixmap(resources::AboutPicture(image_number));
  picture->setGeometry(place);
  return picture;
}

// A link is as large as its caption, so that only a click on the address
// opens it.
TLightupLabel* Link(QWidget* page, const char* name, const QString& address, const QPoint& at) {
  auto* link = new TLightupLabel(address, page);
  link->setObjectName(QString::fromLatin1(name));
  link->move(at);
  link->adjustSize();
  return link;
}

}  // namespace

TAboutBox2::TAboutBox2(QWidget* parent, TAboutServices services)
    : QDialog(parent),
      system_data_(services.system_data),
      launcher_(services.launcher),
      dialogs_(services.dialogs),
      settings_(std::move(services.settings)),
      version_info_(std::move(services.version_info)),
      page_control_(new QTabWidget(this)),
      timer1_(new QTimer(this)) {
  if (system_data_ == nullptr) system_data_ = (own_system_data_ = std::make_unique<TLinuxSystemData>()).get();
  if (launcher_ == nullptr) launcher_ = (own_launcher_ = std::make_unique<TDesktopLauncher>()).get();
  if (dialogs_ == nullptr)
    dialogs_ = (own_dialogs_ = std::make_unique<richbar::dialogs::TWidgetDialogs>()).get();

  setObjectName(QStringLiteral("AboutBox2"));
  setWindowTitle(QStringLiteral("About"));
  setFixedSize(kClientWidth, kClientHeight);
  // The screen the editor's window is on; the primary one without a parent.
  if (const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  timer1_->setObjectName(QStringLiteral("Timer1"));
  timer1_->setInterval(kPictureMilliseconds);
  connect(timer1_, &QTimer::timeout, this, &TAboutBox2::Timer1Timer);

  page_control_->setObjectName(QStringLiteral("PageControl1"));
  page_control_->setGeometry(0, 0, kClientWidth, kClientHeight);
  BuildAboutPage();
  BuildSystemPage();
  BuildCreditsPage();
  page_control_->setCurrentIndex(0);
  connect(page_control_, &QTabWidget::currentChanged, this, &TAboutBox2::PageControl1Change);

  ReadVersionInfo();
  FormCreate();
}

// Defined here because the header only forward-declares the types held by the unique_ptr members,
// and deleting them needs the complete types.
TAboutBox2::~TAboutBox2() = default;

void TAboutBox2::BuildAboutPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabSheet1"));
  page_control_->addTab(page, QStringLiteral("About me..."));

  Picture(page, "Image1", 1, QRect(10, 10, kPictureSize, kPictureSize));
  QLabel* first = TextLabel(page, "Label9", QStringLiteral("Tarn Kestrel "), QPoint(86, 12));
  first->setFont(TitleFont(first->font()));
  SetTextColour(*first, Qt::blue);
  first->adjustSize();
  QLabel* second =
      TextLabel(page, "Label1", QStringLiteral("Editor "), QPoint(first->geometry().right() + 1, 12));
  second->setFont(TitleFont(second->font()));
  SetTextColour(*second, Qt::red);
  second->adjustSize();

  QLabel* version_caption = TextLabel(page, "Label4", QStringLiteral("Version: "), QPoint(86, 52));
  QFont bold = version_caption->font();
  bold.setBold(true);
  version_caption->setFont(bold);
  version_caption->adjustSize();
  version_label_ = TextLabel(page, "Label11", QStringLiteral("Label11"),
                             QPoint(version_caption->geometry().right() + 1, 52));
  version_label_->setFixedWidth(180);
  copyright_label_ = TextLabel(page, "Label5", QStringLiteral("Label5"), QPoint(86, 74));
  // A long copyright string wraps onto a second line beside the icon.
  copyright_label_->setWordWrap(true);
  copyright_label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  copyright_label_->setGeometry(86, 74, 258, 40);

  auto* icon = new QLabel(page);
  icon->setObjectName(QStringLiteral("ProgramIcon"));
  icon->setPixmap(resources::WindowIcon().pixmap(32, 32));
  icon->setGeometry(26, 96, 32, 32);

  TextLabel(page, "Label3", settings_.credit_line_1, QPoint(10, 140))->setFixedWidth(330);
  TextLabel(page, "Label10", settings_.credit_line_2, QPoint(10, 160))->setFixedWidth(330);

  const auto web_click = [this](TLightupLabel* link) {
    connect(link, &TLightupLabel::Clicked, this, [this, link] { LightupLabel2Click(*link); });
  };
  web_click(Link(page, "LightupLabel2", settings_.web_address_1, QPoint(10, 192)));
  web_click(Link(page, "LightupLabel3", settings_.web_address_2, QPoint(10, 214)));
  mail_link_ = Link(page, "LightupLabel1", settings_.mail_address, QPoint(10, 236));
  connect(mail_link_, &TLightupLabel::Clicked, this, &TAboutBox2::UPGlowLabel2Click);

  image2_ = Picture(page, "Image2", 2, QRect(10, 266, kPictureSize, kPictureSize));
  image3_ = Picture(page, "Image3", 3, QRect(10, 266, kPictureSize, kPictureSize));

  auto* ok = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), page);
  ok->setObjectName(QStringLiteral("BitBtn1"));
  ok->setDefault(true);
  ok->setGeometry(252, 300, 85, 28);
  connect(ok, &QPushButton::clicked, this, &TAboutBox2::BitBtn1Click);
}

void TAboutBox2::BuildSystemPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabSheet2"));
  page_control_->addTab(page, QStringLiteral("System"));

  QLabel* title = TextLabel(page, "Label2", QStringLiteral("System Data  "), QPoint(10, 10));
  title->setFont(TitleFont(title->font()));
  SetTextColour(*title, Qt::blue);
  title->adjustSize();

  // The second name of each pair is the object name by which FormCreate finds the value label, so
  // a rename has to be made in both tables.
  static constexpr std::pair<const char*, const char*> kRows[] = {
      {"Platform:", "txtPlatform"},
      {"Major version:", "txtMajor"},
      {"Minor version:", "txtMinor"},
      {"Physical Memory Available :", "PhysMem"},
      {"System Resources in use:", "FreeRes"},
      {"Processor Architecture:", "txtArch"},
      {"Processor Type:", "txtType"},
      {"Number of processors:", "txtNum"},
  };
  int top = 56;
  for (const auto& [caption, value_name] : kRows) {
    const QByteArray caption_name = QByteArray("Caption_") + value_name;
    TextLabel(page, caption_name.constData(), QString::fromLatin1(caption), QPoint(10, top));
    QLabel* value = TextLabel(page, value_name, QString::fromLatin1(kUnknownValue), QPoint(180, top));
    // A processor's name may be long: it wraps onto the row's second line.
    value->setWordWrap(true);
    value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    value->setGeometry(180, top, 160, 32);
    // Values are 32 high, which leaves 2 pixels between rows. The eighth row starts at 56 + 7 * 34
    // = 294 and ends at 326.
    top += 34;
  }
}

void TAboutBox2::BuildCreditsPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TabSheet3"));
  page_control_->addTab(page, QStringLiteral("Credits"));

  // Created before the pictures and links, so that these siblings are stacked above it.
  marquee2_ = new TMarquee(page);
  marquee2_->setObjectName(QStringLiteral("Marquee2"));
  marquee2_->setGeometry(4, 4, 341, 334);
  marquee2_->SetLines(settings_.credits);
  connect(marquee2_, &TMarquee::Done, this, &TAboutBox2::Marquee2Done);

  const int across[] = {24, 143, 262};
  for (int i = 0; i < 3; ++i) {
    // The same number, 4 to 6, forms the object name and selects the picture.
    const QByteArray name = "Image" + QByteArray::number(4 + i);
    credits_overlay_.append(
        Picture(page, name.constData(), 4 + i, QRect(across[i], 40, kPictureSize, kPictureSize)));
  }
  for (int i = 0; i < 3; ++i) {
    const QByteArray name = "LightupLabel" + QByteArray::number(4 + i);
    TLightupLabel* link =
        Link(page, name.constData(), settings_.credit_links[static_cast<size_t>(i)], QPoint(0, 160 + 30 * i));
    // Centres the link once its width is known. The marquee spans x 4 to 344 with its centre at
    // 174, so a link 100 wide starts at 124.
    link->move(marquee2_->geometry().center().x() - link->width() / 2, link->y());
    connect(link, &TLightupLabel::Clicked, this, [this, link] { LightupLabel2Click(*link); });
    credits_overlay_.append(link);
  }
  // This state lasts until Credits is first chosen, when PageControl1Change hides the whole
  // overlay.
  for (QWidget* part : credits_overlay_) part->setVisible(part->objectName() == QStringLiteral("Image5"));
}

// A program without version information shows neither version nor copyright,
// rather than the labels' design-time texts.
void TAboutBox2::ReadVersionInfo() {
  version_label_->setText(FileVersionText(version_info_));
  copyright_label_->setText(CopyrightText(version_info_));
}

void TAboutBox2::FormCreate() {
  const TSystemRows rows = SystemRows(system_data_->Read());
  // The table points into rows, which therefore has to stay a named local for as long as the loop
  // runs.
  const std::pair<const char*, const QString*> values[] = {
      {"txtPlatform", &rows.platform}, {"txtMajor", &rows.major},      {"txtMinor", &rows.minor},
      {"PhysMem", &rows.memory},       {"FreeRes", &rows.memory_load}, {"txtArch", &rows.architecture},
      {"txtType", &rows.type},         {"txtNum", &rows.count},
  };
  for (const auto& [name, text] : values) findChild<QLabel*>(QString::fromLatin1(name))->setText(*text);
  image2_->show();
  timer1_->start();
}

// Index 1, the System page, needs no action, and the picture timer runs on behind the other pages.
// Starting a running timer begins its interval afresh.
void TAboutBox2::PageControl1Change(int index) {
  if (index == 0) {
    image2_->show();
    timer1_->start();
  } else if (index == 2) {
    // Has to come before the marquee starts: with an empty list Marquee2Done shows these parts at
    // once, and hiding them afterwards would leave the page blank.
    for (QWidget* part : credits_overlay_) part->hide();
    marquee2_->Start();
    // With nothing to scroll the page would stay empty for good.
    if (!marquee2_->IsRunning()) Marquee2Done();
  }
}

void TAboutBox2::Timer1Timer() {
  // isHidden() reports the picture's own flag. isVisible() would be false whenever another page is
  // in front, although the timer still ticks then.
  if (!image3_->isHidden()) {
    image3_->hide();
    image2_->show();
  } else {
    image3_->show();
    image2_->hide();
  }
}

void TAboutBox2::LightupLabel2Click(const TLightupLabel& link) {
  const QUrl address = WebAddress(link.text());
  // An invalid URL, as from an empty caption, skips the launcher and goes straight to the message.
  if (!address.isValid() || !launcher_->Open(address)) ShowLaunchFailure();
}

void TAboutBox2::UPGlowLabel2Click() {
  const QUrl address = MailAddress(mail_link_->text(), settings_.mail_subject);
  if (!address.isValid() || !launcher_->Open(address)) ShowLaunchFailure();
}

void TAboutBox2::Marquee2Done() {
  for (QWidget* part : credits_overlay_) part->show();
}

// Closes the box with the result Accepted, which exec() returns.
void TAboutBox2::BitBtn1Click() { accept(); }

void TAboutBox2::ShowLaunchFailure() {
  dialogs_->Message(this, QMessageBox::Critical, QStringLiteral("Error"),
                    QStringLiteral("Impossible to Connect..."), QMessageBox::Ok);
}

}  // namespace kestrel::about
