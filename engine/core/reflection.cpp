/*
 * Converts reflected values to and from text and JSON, and resolves member names and list indices
 * to Places through which a value can be read or written. TypeInfo supplies defaults that refuse,
 * and scalars, enums, sequences and structs override what they support. Sequences and structs hand
 * the work on to the types of their elements and fields, so nested data is handled by recursion.
 * Text errors come back in a string, while JSON errors go to the LoadContext, whose fieldName
 * follows the path being read.
 */
#include "engine/core/reflection.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/core/load_context.h"

namespace engine {

using nlohmann::json;

// Without a precision, to_chars gives the shortest text that reads back as the same float,
// whatever the locale: 0.1f prints as 0.1. The buffer is far larger than that form needs, so the
// result code is not tested. NaN is handled first so that its sign is never printed.
std::string formatFloat(float value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    if (value == 0) return "0";  // also for -0
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

// The same rules at double precision. A float should not be passed through here: widened to
// double, 0.1f would print as 0.10000000149011612.
std::string formatDouble(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    if (value == 0) return "0";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

// ---- TypeInfo defaults -------------------------------------------------------------------------

bool TypeInfo::fromText(void*, std::string_view, std::string& error) const {
    // Refusing by default means a type without a text form is reported by name instead of being
    // silently left unchanged.
    error = "a " + name() + " cannot be set from text";
    return false;
}
bool TypeInfo::fromJson(void*, const json&, LoadContext& context) const {
    context.fail("a " + name() + " cannot be set in a scene file");
    return false;
}
// Overrides fall back on this for names they do not know, which keeps the message the same across
// types.
bool TypeInfo::member(const Place&, std::string_view n, Place&, std::string& error) const {
    error = "a " + name() + " has no member '" + std::string(n) + "'";
    return false;
}
bool TypeInfo::element(const Place&, size_t, Place&, std::string& error) const {
    error = "a " + name() + " is not a list";
    return false;
}

// ---- scalars -------------------------------------------------------------------------------------

namespace {

// Runs of blanks count as one separator, so "  1  2 " gives two words and a blank text gives none.
// The words are views into the text and must not outlive it.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        size_t j = i;
        while (j < text.size() && text[j] != ' ' && text[j] != '\t') ++j;
        // After trailing blanks both indices stand at the end, and this test keeps an empty word
        // out.
        if (j > i) out.push_back(text.substr(i, j - i));
        i = j;
    }
    return out;
}

// The number must fill the whole text: for an int, "3.5" stops at the point and fails. An
// out-of-range number fails too. After a failure the output may already hold the part that was
// read, so callers must go by the result alone.
template <class N>
bool parseNumber(std::string_view s, N& out) {
    if (s.empty()) return false;
    // from_chars does not accept a leading plus sign, so it is removed first.
    if (s.front() == '+') s.remove_prefix(1);
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Takes exactly n numbers, or nAlt of them when nAlt is not zero. The count is checked before
// anything is written, so the output needs room for the larger of the two counts and no more.
bool parseFloats(std::string_view text, float* out, size_t n, size_t nAlt = 0) {
    auto w = words(text);
    if (w.size() != n && (nAlt == 0 || w.size() != nAlt)) return false;
    for (size_t i = 0; i < w.size(); ++i)
        if (!parseNumber(w[i], out[i])) return false;
    return true;
}

bool jsonFloats(const json& j, float* out, size_t n, size_t nAlt = 0) {
    if (!j.is_array() || (j.size() != n && (nAlt == 0 || j.size() != nAlt))) return false;
    for (size_t i = 0; i < j.size(); ++i) {
        // Whole numbers pass as well, so [1, 2, 3] is a valid vector, but a number in quotes is
        // refused.
        if (!j[i].is_number()) return false;
        out[i] = j[i].get<float>();
    }
    return true;
}

// A vector, quaternion (x y z w) or colour (r g b, alpha optional) from the floats that
// `read(out, count, otherCount)` reads; false when they do not read.
template <class T, class Read>
bool fromFloats(T& v, Read&& read) {
    if constexpr (std::is_same_v<T, Vec2> || std::is_same_v<T, Vec3> || std::is_same_v<T, Vec4>) {
        // Reads straight into the vector from x onward, which relies on its components lying side
        // by side as floats.
        return read(&v.x, static_cast<size_t>(T::length()), 0);
    } else if constexpr (std::is_same_v<T, Quat>) {
        float f[4];
        if (!read(f, 4, 0)) return false;
        // The written order is x y z w but the constructor takes w first, so "0 0 0 1" becomes the
        // identity rotation. Nothing is normalised here. Reading into a local array first leaves
        // the target untouched when the read fails.
        v = Quat(f[3], f[0], f[1], f[2]);
        return true;
    } else if constexpr (std::is_same_v<T, Color>) {
        // Alpha starts at 1 and stays so when three numbers are given: "1 0 0" becomes 1 0 0 1.
        float f[4] = {1, 1, 1, 1};
        if (!read(f, 4, 3)) return false;
        v = Color{f[0], f[1], f[2], f[3]};
        return true;
    } else {
        // The condition depends on T so that it fires only for a type that reaches this branch; a
        // plain false could be rejected for the template as a whole.
        static_assert(sizeof(T) == 0, "no text or JSON form for this type");
    }
}

}  // namespace

// Writes the form fromText() accepts, with components in the same order. bool has to be tested
// before the integral branch, since it is an integral type and would otherwise print as 1 or 0.
template <class T>
std::string ScalarType<T>::toText(const void* value) const {
    const T& v = *static_cast<const T*>(value);
    if constexpr (std::is_same_v<T, bool>) return v ? "true" : "false";
    else if constexpr (std::is_same_v<T, float>) return formatFloat(v);
    else if constexpr (std::is_same_v<T, double>) return formatDouble(v);
    else if constexpr (std::is_integral_v<T>) return std::to_string(v);
    else if constexpr (std::is_same_v<T, std::string>) return v;
    else if constexpr (std::is_same_v<T, Vec2>) return formatFloat(v.x) + " " + formatFloat(v.y);
    else if constexpr (std::is_same_v<T, Vec3>)
        return formatFloat(v.x) + " " + formatFloat(v.y) + " " + formatFloat(v.z);
    else if constexpr (std::is_same_v<T, Vec4>)
        return formatFloat(v.x) + " " + formatFloat(v.y) + " " + formatFloat(v.z) + " " + formatFloat(v.w);
    else if constexpr (std::is_same_v<T, Quat>)
        return formatFloat(v.x) + " " + formatFloat(v.y) + " " + formatFloat(v.z) + " " + formatFloat(v.w);
    else if constexpr (std::is_same_v<T, Color>)
        return formatFloat(v.r) + " " + formatFloat(v.g) + " " + formatFloat(v.b) + " " + formatFloat(v.a);
}

// bool comes before the arithmetic branch because it counts as arithmetic but from_chars has no
// form for it. The words are case-sensitive, so "True" is refused. A string takes any text as it
// is, blanks included.
template <class T>
bool ScalarType<T>::fromText(void* value, std::string_view text, std::string& error) const {
    T& v = *static_cast<T*>(value);
    bool ok = false;
    if constexpr (std::is_same_v<T, bool>) {
        if (text == "true" || text == "1") v = true, ok = true;
        else if (text == "false" || text == "0") v = false, ok = true;
    } else if constexpr (std::is_same_v<T, std::string>) {
        v = std::string(text);
        ok = true;
    } else if constexpr (std::is_arithmetic_v<T>) {
        ok = parseNumber(text, v);
    } else {
        // Only the source of the floats differs between text and JSON; fromJson() passes a reader
        // of the same shape, so component order and optional alpha are settled once in
        // fromFloats().
        ok = fromFloats(v, [&](float* out, size_t n, size_t nAlt) { return parseFloats(text, out, n, nAlt); });
    }
    if (!ok) {
        // Built piece by piece: GCC 12 warns falsely (-Wrestrict) on the one-line concatenation.
        error.assign(1, '\'');
        error.append(text).append("' is not a ").append(name());
    }
    return ok;
}

// Kinds are not converted into one another: 1 is not a bool, "5" is not a number, and 3.0 is not
// an integer. A floating-point type does accept a whole number.
template <class T>
bool ScalarType<T>::fromJson(void* value, const json& j, LoadContext& context) const {
    T& v = *static_cast<T*>(value);
    bool ok = false;
    if constexpr (std::is_same_v<T, bool>) {
        if (j.is_boolean()) v = j.get<bool>(), ok = true;
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (j.is_string()) v = j.get<std::string>(), ok = true;
    } else if constexpr (std::is_integral_v<T>) {
        if (j.is_number_integer()) {
            // Read wide and compared with the limits of T before narrowing, so 3000000000 for a
            // 32-bit int is reported instead of wrapping round.
            const auto n = j.get<long long>();
            ok = n >= static_cast<long long>(std::numeric_limits<T>::min()) &&
                 n <= static_cast<long long>(std::numeric_limits<T>::max());
            if (ok) v = static_cast<T>(n);
        }
    } else if constexpr (std::is_floating_point_v<T>) {
        if (j.is_number()) v = j.get<T>(), ok = true;
    } else {
        ok = fromFloats(v, [&](float* out, size_t n, size_t nAlt) { return jsonFloats(j, out, n, nAlt); });
    }
    if (!ok) context.fail("expected a " + name() + ", got " + j.dump());
    return ok;
}

template <class T>
bool ScalarType<T>::member(const Place& self, std::string_view n, Place& out, std::string& error) const {
    // Vector and colour components can be reached one by one: `.position.y`.
    float* f = nullptr;
    if constexpr (std::is_same_v<T, Vec2> || std::is_same_v<T, Vec3>) {
        T& v = *static_cast<T*>(self.ptr);
        if (n == "x") f = &v.x;
        else if (n == "y") f = &v.y;
        else if constexpr (std::is_same_v<T, Vec3>) {
            if (n == "z") f = &v.z;
        }
    } else if constexpr (std::is_same_v<T, Color>) {
        Color& c = *static_cast<Color*>(self.ptr);
        if (n == "r") f = &c.r;
        else if (n == "g") f = &c.g;
        else if (n == "b") f = &c.b;
        else if (n == "a") f = &c.a;
    }
    // Also the way out for types with no named parts here, such as Quat and Vec4.
    if (!f) return TypeInfo::member(self, n, out, error);
    // Copying the whole place keeps its temporary, commit and read-only flag. Setting y of a
    // computed position therefore still commits the whole vector through its setter.
    out = self;
    out.type = &typeOf<float>();
    out.ptr = f;
    return true;
}

// The member bodies above sit in a source file, so a new scalar type needs a line here as well as
// its branches, or uses of it elsewhere fail to link.
template class ScalarType<bool>;
template class ScalarType<int>;
template class ScalarType<std::int64_t>;
template class ScalarType<float>;
template class ScalarType<double>;
template class ScalarType<std::string>;
template class ScalarType<Vec2>;
template class ScalarType<Vec3>;
template class ScalarType<Vec4>;
template class ScalarType<Quat>;
template class ScalarType<Color>;

// ---- enums ---------------------------------------------------------------------------------------

long long EnumType::load(const void* value) const {
    // The size is in bytes, and anything but 1, 2 or 8 is treated as 4. Reading through a signed
    // type keeps a stored -1 equal to -1 at each width.
    switch (size_) {
        case 1: return *static_cast<const std::int8_t*>(value);
        case 2: return *static_cast<const std::int16_t*>(value);
        case 8: return *static_cast<const std::int64_t*>(value);
        default: return *static_cast<const std::int32_t*>(value);
    }
}
// Has to choose the same widths as load(): a wider write would spill over whatever lies next to
// the enum.
void EnumType::store(void* value, long long v) const {
    switch (size_) {
        case 1: *static_cast<std::int8_t*>(value) = static_cast<std::int8_t>(v); break;
        case 2: *static_cast<std::int16_t*>(value) = static_cast<std::int16_t>(v); break;
        case 8: *static_cast<std::int64_t*>(value) = v; break;
        default: *static_cast<std::int32_t*>(value) = static_cast<std::int32_t>(v); break;
    }
}
// When two names share a value, the first one listed is printed. A value without a name is printed
// as its number.
std::string EnumType::toText(const void* value) const {
    const long long v = load(value);
    for (auto& [n, x] : names_.values)
        if (x == v) return n;
    return std::to_string(v);
}
bool EnumType::fromText(void* value, std::string_view text, std::string& error) const {
    for (auto& [n, x] : names_.values)
        if (n == text) return store(value, x), true;
    long long v;
    // A number is accepted only if some name has that value: with names for 0 and 1, "2" is
    // refused, so text cannot store an unlisted value.
    if (parseNumber(text, v)) {
        for (auto& [n, x] : names_.values)
            if (x == v) return store(value, x), true;
    }
    error.assign(1, '\'');
    error.append(text).append("' is not one of");
    for (auto& [n, x] : names_.values) error.append(" ").append(n);
    return false;
}
// Strings and integers both go through fromText(), so a scene file obeys the same rules as typed
// text.
bool EnumType::fromJson(void* value, const json& j, LoadContext& context) const {
    std::string error;
    if (j.is_string() && fromText(value, j.get<std::string>(), error)) return true;
    if (j.is_number_integer() && fromText(value, std::to_string(j.get<long long>()), error)) return true;
    // The error is empty only when the JSON was neither a string nor an integer, since a refused
    // fromText() fills it in.
    context.fail(error.empty() ? "expected an enumeration name, got " + j.dump() : error);
    return false;
}

// ---- sequences -----------------------------------------------------------------------------------

std::string SequenceType::toText(const void* value) const {
    std::string out;
    const size_t n = size(value);
    for (size_t i = 0; i < n; ++i) {
        if (i) out += ' ';
        // at() wants a mutable pointer; the cast is harmless because the element is only read.
        // Elements are joined without brackets, so two vectors come out as one run of six numbers.
        out += element_.toText(at(const_cast<void*>(value), i));
    }
    return out;
}
bool SequenceType::fromJson(void* value, const json& j, LoadContext& context) const {
    if (!j.is_array()) {
        context.fail("expected a list, got " + j.dump());
        return false;
    }
    // When the sequence refuses the new length, its present size is reported as the one expected.
    if (!resize(value, j.size())) {
        context.fail("expected " + std::to_string(size(value)) + " elements, got " + std::to_string(j.size()));
        return false;
    }
    bool ok = true;
    // The element is read on the left of && so that a failure does not skip the ones after it, and
    // one load can report several bad elements.
    for (size_t i = 0; i < j.size(); ++i) ok = element_.fromJson(at(value, i), j[i], context) && ok;
    return ok;
}
bool SequenceType::element(const Place& self, size_t index, Place& out, std::string& error) const {
    const size_t n = size(self.ptr);
    if (index >= n) {
        error = "index " + std::to_string(index) + " is outside a list of " + std::to_string(n);
        return false;
    }
    // Keeps the list's temporary and commit, so changing an element of a computed list can still
    // be written back.
    out = self;
    out.type = &element_;
    out.ptr = at(self.ptr, index);
    return true;
}
bool SequenceType::member(const Place& self, std::string_view n, Place& out, std::string& error) const {
    if (n == "Length" || n == "Count" || n == "length" || n == "count") {
        // The count is a fresh int owned by the place, not part of the list, so it is read-only.
        // The output is cleared before the list is measured and must therefore not be the same
        // Place as self.
        out = Place{};
        out.type = &typeOf<int>();
        out.temp = std::make_shared<int>(static_cast<int>(size(self.ptr)));
        out.ptr = out.temp.get();
        out.readOnly = true;
        return true;
    }
    return TypeInfo::member(self, n, out, error);
}

// ---- structs -------------------------------------------------------------------------------------

const FieldInfo* StructType::findField(std::string_view n) const {
    // The result points into fields_, so it is good only while that entry stays where it is. The
    // first match wins.
    for (auto& f : fields_)
        if (f.name == n) return &f;
    return nullptr;
}
const MethodInfo* StructType::findMethod(std::string_view n) const {
    for (auto& m : methods_)
        if (m.name == n) return &m;
    return nullptr;
}

// A field with an address yields a pointer into its owner. Any other field is fetched by get()
// into a temporary, and a change made there reaches the owner only when commit runs.
Place placeOfField(const FieldInfo& field, const Place& owner) {
    Place out;
    out.type = field.type;
    if (field.address) {
        // A field of a computed value lives in the owner's temporary: keep it alive.
        out.ptr = field.address(owner.ptr);
        out.temp = owner.temp;
        // If the owner is itself a computed value, changing one of its fields has to write the
        // whole value back.
        out.commit = owner.commit;
        out.readOnly = owner.readOnly;
    } else {
        auto value = field.get(owner.ptr);
        out.ptr = value.get();
        if (field.set) {
            // The setter runs before the parent's commit so that changes travel outward: the owner
            // receives the new value, then is itself written back. In the other order the parent
            // would store the old value. The captured keep is never read; it holds the owner's
            // temporary alive, as self may point into it.
            out.commit = [set = field.set, self = owner.ptr, keep = owner.temp, value, parent = owner.commit] {
                set(self, value.get());
                if (parent) parent();
            };
        } else {
            out.readOnly = true;
        }
        // The new value first, the owner's temporary after it, both kept as long as the place.
        out.temp = owner.temp ? std::shared_ptr<void>(std::make_shared<std::pair<std::shared_ptr<void>, std::shared_ptr<void>>>(value, owner.temp), value.get())
                              : value;
    }
    return out;
}

// Prints bare values without field names, in the order of fields_, and leaves out computed fields.
std::string StructType::toText(const void* value) const {
    std::string out;
    for (auto& f : fields_) {
        if (!f.address) continue;
        if (!out.empty()) out += ' ';
        out += f.type->toText(f.address(const_cast<void*>(value)));
    }
    return out;
}

// Fields the JSON does not mention keep the value they had. Computed fields and those not marked
// as scene settings are refused as unknown, and reading goes on after an error so that later keys
// are checked too.
bool StructType::fromJson(void* value, const json& j, LoadContext& context) const {
    if (!j.is_object()) {
        context.fail("expected an object of " + name() + " fields, got " + j.dump());
        return false;
    }
    bool ok = true;
    const std::string outer = context.fieldName;
    for (auto& [key, v] : j.items()) {
        const FieldInfo* f = findField(key);
        // Built from the saved outer name for each key so that siblings do not pile up: inside
        // "light", the key "range" gives "light.range" and the next key starts from "light" again.
        context.fieldName = outer.empty() ? key : outer + "." + key;
        if (!f || !f->address || !f->sceneSetting) {
            context.fail("unknown field of " + name());
            ok = false;
            continue;
        }
        ok = f->type->fromJson(f->address(value), v, context) && ok;
    }
    // Restored so that the caller's later messages do not name a field of this struct.
    context.fieldName = outer;
    return ok;
}

// Looks among the fields alone; a method name is reported as a missing field.
bool StructType::member(const Place& self, std::string_view n, Place& out, std::string& error) const {
    if (const FieldInfo* f = findField(n)) {
        out = placeOfField(*f, self);
        return true;
    }
    error = name() + " has no field '" + std::string(n) + "'";
    return false;
}

// ---- console arguments ---------------------------------------------------------------------------

bool TextArgs::read(size_t index, const TypeInfo& type, void* out, std::string& error) {
    if (index >= words_.size()) {
        // Indices start at 0 but the message counts from 1. An argument is a single entry of
        // words_, so a vector must have its numbers together in one entry.
        error = "missing argument " + std::to_string(index + 1);
        return false;
    }
    return type.fromText(out, words_[index], error);
}

}  // namespace engine
