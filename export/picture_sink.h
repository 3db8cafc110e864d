// Where an export puts the pictures of a page: each is written once as a
// file of its own, and the writers refer to it by the address returned.
#pragma once

#include <string>

#include "content/rtf/rtf_document.h"

namespace kestrel::exporting {

class TPictureSink {
 public:
  virtual ~TPictureSink() = default;
  // The address of the picture's file relative to the page that shows it.
  virtual std::string Save(const content::rtf::TPicture& picture) = 0;
};

// ".png" or ".jpg".
std::string PictureExtension(const content::rtf::TPicture& picture);

}  // namespace kestrel::exporting
