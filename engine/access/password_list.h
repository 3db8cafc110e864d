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

// Puts a password the list lacks into it for as long as it lives: creating,
// restructuring or cloning an encrypted table lends the session its password
// for the operation.
class TLentPassword {
 public:
  TLentPassword(TPasswordList& list, const std::string& password, bool encrypted)
      : list_(list), password_(password), lent_(encrypted && !list.Contains(password)) {
    if (lent_) list_.Add(password_);
  }
  ~TLentPassword() {
    if (lent_) list_.Remove(password_);
  }
  TLentPassword(const TLentPassword&) = delete;
  TLentPassword& operator=(const TLentPassword&) = delete;

 private:
  TPasswordList& list_;
  std::string password_;
  bool lent_;
};

}  // namespace kestrel::engine
