// A small JSON reader and writer for kbtool's record exchange (RFC 8259).
//
// The reader takes UTF-8 text (a leading byte-order mark is skipped) and
// refuses, with the line and column of the fault: invalid UTF-8, control
// characters in strings, lone surrogate escapes, numbers beyond a double,
// objects naming a member twice, nesting deeper than the limit, anything
// after the value, and input longer than the limit (refused before reading).
// Each value keeps the line and column where it starts, so that callers can
// point at the value they refuse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::tools {

struct TJsonLimits {
  size_t max_depth = 64;                // arrays and objects inside each other
  size_t max_input = size_t{64} << 20;  // bytes
};

// Line and column from 1; the column counts characters.
struct TJsonPosition {
  size_t line = 1;
  size_t column = 1;
};

class EJsonError : public std::runtime_error {
 public:
  EJsonError(TJsonPosition at, const std::string& problem);
  TJsonPosition Position() const { return at_; }

 private:
  TJsonPosition at_;
};

class TJsonValue {
 public:
  enum class TKind { kNull, kBool, kNumber, kString, kArray, kObject };
  struct TMember;

  TJsonValue() = default;  // null
  static TJsonValue Bool(bool value);
  // A whole number keeps its exact value besides the double.
  static TJsonValue Integer(int64_t value);
  static TJsonValue Number(double value);
  static TJsonValue String(std::string utf8);
  static TJsonValue Array();
  static TJsonValue Object();

  TKind Kind() const { return kind_; }
  bool IsNull() const { return kind_ == TKind::kNull; }
  bool AsBool() const { return bool_; }
  double AsNumber() const { return number_; }
  // The exact value of a number written without fraction or exponent that
  // fits 64 bits; nullopt otherwise.
  std::optional<int64_t> AsInteger() const { return integer_; }
  const std::string& AsString() const { return string_; }
  const std::vector<TJsonValue>& Items() const { return items_; }
  // Members in the order written.
  const std::vector<TMember>& Members() const { return members_; }
  const TJsonValue* Find(std::string_view name) const;

  void Append(TJsonValue item);
  void Add(std::string name, TJsonValue value);

  TJsonPosition Position() const { return at_; }
  void SetPosition(TJsonPosition at) { at_ = at; }

  // Equal kind and content; positions are not compared.
  bool operator==(const TJsonValue& other) const;

 private:
  TKind kind_ = TKind::kNull;
  bool bool_ = false;
  double number_ = 0;
  std::optional<int64_t> integer_;
  std::string string_;
  std::vector<TJsonValue> items_;
  std::vector<TMember> members_;
  TJsonPosition at_;
};

struct TJsonValue::TMember {
  std::string name;
  TJsonValue value;
  bool operator==(const TMember&) const = default;
};

TJsonValue ParseJson(std::string_view text, const TJsonLimits& limits = {});

// `value` as JSON text: arrays of objects one member per line, indented by
// two blanks per level. Strings are expected in UTF-8; a byte that is no
// part of a valid sequence is written as U+FFFD.
std::string WriteJson(const TJsonValue& value);
// `utf8` as a JSON string literal, quotes included.
std::string JsonQuoted(std::string_view utf8);

}  // namespace kestrel::tools
