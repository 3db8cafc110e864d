// EConvertError: a text that is no value of the type it was to become, as a
// boolean default other than TRUE or FALSE ("yes is not a valid boolean value").
#pragma once

#include <stdexcept>
#include <string>

namespace kestrel::engine {

class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kestrel::engine
