// TPasswordList: the passwords that open encrypted tables. Texts compare
// exactly, letter case included.
#pragma once

#include <string>
#include <vector>

namespace kestrel::engine {

class TPasswordList {
 public:
  bool Contains(const std::string& password) const;
  void Add(const std::string& password);  // no effect when present
  void Remove(const std::string& password);
  void RemoveAll() { passwords_.clear(); }

 private:
  std::vector<std::string> passwords_;
};

}  // namespace kestrel::engine
