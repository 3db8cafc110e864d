/*
 * Keeps the passwords in a plain vector searched from the front; since Add skips a repeat, one
 * Remove undoes any number of Adds.
 */
#include "engine/access/password_list.h"

#include <algorithm>

namespace kestrel::engine {

bool TPasswordList::Contains(const std::string& password) const {
  return std::find(passwords_.begin(), passwords_.end(), password) != passwords_.end();
}

void TPasswordList::Add(const std::string& password) {
  if (!Contains(password)) passwords_.push_back(password);
}

void TPasswordList::Remove(const std::string& password) { std::erase(passwords_, password); }

}  // namespace kestrel::engine
