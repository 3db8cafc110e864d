// The JPEG pictures compiled into the editor (resources/photos, listed in
// pictures.qrc): their file names and the size each is made and shown at.
// make_photos writes exactly these files; the tests read them back.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <array>

namespace kestrel::resources {

struct TPhotoFile {
  const char* name;
  int width;
  int height;
};

inline constexpr int kSplashFrameCount = 8;

inline constexpr std::array<TPhotoFile, 8 + kSplashFrameCount> kPhotoFiles{{
    {"splash_top.jpg", 364, 173},
    {"splash_second.jpg", 200, 80},
    {"about_logo.jpg", 80, 80},        // Image1
    {"about_wings_up.jpg", 48, 48},    // Image2
    {"about_wings_down.jpg", 48, 48},  // Image3
    {"about_books.jpg", 96, 72},       // Image4
    {"about_kestrel.jpg", 96, 72},     // Image5
    {"about_tree.jpg", 96, 72},        // Image6
    {"splash_frame_0.jpg", 130, 75},
    {"splash_frame_1.jpg", 130, 75},
    {"splash_frame_2.jpg", 130, 75},
    {"splash_frame_3.jpg", 130, 75},
    {"splash_frame_4.jpg", 130, 75},
    {"splash_frame_5.jpg", 130, 75},
    {"splash_frame_6.jpg", 130, 75},
    {"splash_frame_7.jpg", 130, 75},
}};

// Index into kPhotoFiles of the first animation frame; the others follow.
inline constexpr int kFirstSplashFrame = 8;

// The compiled-in bytes of a file of kPhotoFiles; empty when it is missing.
QByteArray PhotoBytes(const char* name);

}  // namespace kestrel::resources
