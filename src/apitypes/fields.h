// Field lists: every API record declares its members once, with their keys and how they are
// written; the JSON and YAML codecs walk that list.
//
//   struct EnvVar { std::string name; std::string value; };
//   VANTOR_FIELDS(EnvVar, (name, "name", kAlways), (value, "value", kAlways))
//
// Modes:
//   kAlways    written even when empty (an absent optional as null, an empty list as []).
//   kOmitEmpty left out when empty: "", 0, false, empty list or map, absent optional, null.
//   kPresent   for optional members of change records: left out only when absent; a present
//              value is written even when it is empty (an empty team list is sent as []).
#pragma once

#include <concepts>
#include <type_traits>

namespace vantor::apitypes {

enum FieldMode { kAlways, kOmitEmpty, kPresent };

// Satisfied by every record declared with VANTOR_FIELDS.
template <class T>
concept Record = requires(T &t, const T &c) {
  forEachField(t, [](auto &, const char *, FieldMode) {});
  forEachField(c, [](const auto &, const char *, FieldMode) {});
};

} // namespace vantor::apitypes

#define VANTOR_FIELDS_PARENS ()
#define VANTOR_FIELDS_EXPAND(...)                                                                  \
  VANTOR_FIELDS_EXPAND4(                                                                           \
      VANTOR_FIELDS_EXPAND4(VANTOR_FIELDS_EXPAND4(VANTOR_FIELDS_EXPAND4(__VA_ARGS__))))
#define VANTOR_FIELDS_EXPAND4(...)                                                                 \
  VANTOR_FIELDS_EXPAND3(                                                                           \
      VANTOR_FIELDS_EXPAND3(VANTOR_FIELDS_EXPAND3(VANTOR_FIELDS_EXPAND3(__VA_ARGS__))))
#define VANTOR_FIELDS_EXPAND3(...)                                                                 \
  VANTOR_FIELDS_EXPAND2(                                                                           \
      VANTOR_FIELDS_EXPAND2(VANTOR_FIELDS_EXPAND2(VANTOR_FIELDS_EXPAND2(__VA_ARGS__))))
#define VANTOR_FIELDS_EXPAND2(...)                                                                 \
  VANTOR_FIELDS_EXPAND1(                                                                           \
      VANTOR_FIELDS_EXPAND1(VANTOR_FIELDS_EXPAND1(VANTOR_FIELDS_EXPAND1(__VA_ARGS__))))
#define VANTOR_FIELDS_EXPAND1(...) __VA_ARGS__

#define VANTOR_FIELDS_FOR_EACH(macro, ...)                                                         \
  __VA_OPT__(VANTOR_FIELDS_EXPAND(VANTOR_FIELDS_FOR_EACH_HELPER(macro, __VA_ARGS__)))
#define VANTOR_FIELDS_FOR_EACH_HELPER(macro, a1, ...)                                              \
  macro(a1) __VA_OPT__(VANTOR_FIELDS_FOR_EACH_AGAIN VANTOR_FIELDS_PARENS(macro, __VA_ARGS__))
#define VANTOR_FIELDS_FOR_EACH_AGAIN() VANTOR_FIELDS_FOR_EACH_HELPER

#define VANTOR_FIELDS_CALL(entry) VANTOR_FIELDS_CALL_ entry
#define VANTOR_FIELDS_CALL_(member, key, mode) visit(self.member, key, ::vantor::apitypes::mode);

// Declares the field list of `Type`; use it in the namespace of `Type`.
#define VANTOR_FIELDS(Type, ...)                                                                   \
  template <class Visit> void forEachField(Type &self, Visit &&visit) {                            \
    VANTOR_FIELDS_FOR_EACH(VANTOR_FIELDS_CALL, __VA_ARGS__)                                        \
  }                                                                                                \
  template <class Visit> void forEachField(const Type &self, Visit &&visit) {                      \
    VANTOR_FIELDS_FOR_EACH(VANTOR_FIELDS_CALL, __VA_ARGS__)                                        \
  }
