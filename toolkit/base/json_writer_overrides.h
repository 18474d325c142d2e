// VELMOR_JSON_WRITER_OVERRIDES: declares in a JsonWriter implementation its move
// constructor, its destructor and every operation that JsonWriter leaves abstract, so that
// the writers' headers list them once. Each writer's source defines them.
#pragma once

#include <cstddef>
#include <string>

#include "base/json_writer.h"

// The list must match JsonWriter's pure virtuals: one added there but not here leaves the writers
// abstract, and the factories' new expressions stop compiling. Text writers get the definitions
// from VELMOR_JSON_TEXT_WRITER_FORWARDING, so a new entry needs a body there too. Declaring the
// move constructor suppresses the implicit default constructor, which each writer must declare
// itself, and rules out copying. The End events repeat their default of 0 because defaults come
// from the static type: without them EndObject() would compile through a JsonWriter but not on the
// concrete class. Flush and GetDocument are left out because JsonWriter already implements them.
#define VELMOR_JSON_WRITER_OVERRIDES(Class)                                                                            \
    Class(Class&& other) noexcept;                                                                                     \
    ~Class() override;                                                                                                 \
    void Reset(rapidjson::StringBuffer& buffer) override;                                                              \
    bool IsComplete() const override;                                                                                  \
    int GetMaxDecimalPlaces() const override;                                                                          \
    void SetMaxDecimalPlaces(int places) override;                                                                     \
    bool Null() override;                                                                                              \
    bool Bool(bool b) override;                                                                                        \
    bool Int(int i) override;                                                                                          \
    bool Uint(unsigned u) override;                                                                                    \
    bool Int64(long long i) override;                                                                                  \
    bool Uint64(unsigned long long u) override;                                                                        \
    bool Double(double d) override;                                                                                    \
    bool RawNumber(const char* text, unsigned length, bool copy) override;                                             \
    bool String(const std::string& s) override;                                                                        \
    bool String(const char* const& s) override;                                                                        \
    bool String(const char* s, unsigned length, bool copy) override;                                                   \
    bool StartObject() override;                                                                                       \
    bool EndObject(unsigned memberCount = 0) override;                                                                 \
    bool Key(const std::string& k) override;                                                                           \
    bool Key(const char* const& k) override;                                                                           \
    bool Key(const char* k, unsigned length, bool copy) override;                                                      \
    bool StartArray() override;                                                                                        \
    bool EndArray(unsigned elementCount = 0) override;                                                                 \
    bool RawValue(const char* json, size_t length, rapidjson::Type type) override;                                     \
    void WritePoint(const Vec2f& p) override;                                                                          \
    void WriteRect(const Rect2f& r) override;
