#pragma once
// Reflection: every component type is described once by name with its fields, properties and
// methods. The same description serves the scene loader (fields from JSON), the console (paths,
// get, set, call), widget bindings and remote calls (methods by name).
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/math.h"

namespace engine {

class Object;
class Component;
class World;
class TypeInfo;
class LoadContext;
class Routine;

// A value reached by a path: where it lives and what type it has. A computed value (a world
// position, an object's active flag) lives in `temp`, and `commit` writes it back.
struct Place {
    const TypeInfo* type = nullptr;
    void* ptr = nullptr;
    std::shared_ptr<void> temp;
    std::function<void()> commit;
    bool readOnly = false;
};

// Where method arguments come from: console text, a widget binding, a network message.
class ArgReader {
public:
    virtual ~ArgReader() = default;
    virtual size_t count() const = 0;
    virtual bool read(size_t index, const TypeInfo& type, void* out, std::string& error) = 0;
};

class TypeInfo {
public:
    explicit TypeInfo(std::string name) : name_(std::move(name)) {}
    virtual ~TypeInfo() = default;
    TypeInfo(const TypeInfo&) = delete;
    TypeInfo& operator=(const TypeInfo&) = delete;

    const std::string& name() const { return name_; }
    // How `get` prints a value.
    virtual std::string toText(const void* value) const = 0;
    // How `set` and console arguments read a value; false with `error` when the text is not one.
    virtual bool fromText(void* value, std::string_view text, std::string& error) const;
    // How a scene file sets a value; errors go to the context, which names file and object.
    virtual bool fromJson(void* value, const nlohmann::json& json, LoadContext& context) const;
    // `.name` and `[i]` on a place of this type.
    virtual bool member(const Place& self, std::string_view name, Place& out, std::string& error) const;
    virtual bool element(const Place& self, size_t index, Place& out, std::string& error) const;
    // The object a value stands for (an object, a component, a reference), for `click`.
    virtual Object* objectOf(const void* /*value*/) const { return nullptr; }

private:
    std::string name_;
};

// Where the objects and components of a template went when it was copied: a reference that
// pointed inside the template points to the copy's own object or component.
class CopyMap {
public:
    virtual ~CopyMap() = default;
    virtual Object* object(const Object* original) const = 0;
    virtual Component* component(const Component* original) const = 0;
};

// How a field's value is copied from a template's prototype to a new instance: as it stands,
// unless the type holds references (specialised next to Ref, ObjRef and the types holding them).
template <class T, class Enable = void>
struct CopyOf {
    static constexpr bool plain = true;
    static void copy(T& to, const T& from, const CopyMap&) { to = from; }
};
template <class T>
void copyValue(T& to, const T& from, const CopyMap& map) {
    CopyOf<T>::copy(to, from, map);
}
template <class T>
struct CopyOf<std::vector<T>> {
    static constexpr bool plain = CopyOf<T>::plain;
    static void copy(std::vector<T>& to, const std::vector<T>& from, const CopyMap& map) {
        if constexpr (plain) {
            to = from;
        } else {
            to.resize(from.size());
            for (size_t i = 0; i < from.size(); ++i) copyValue(to[i], from[i], map);
        }
    }
};
template <class T, size_t N>
struct CopyOf<std::array<T, N>> {
    static constexpr bool plain = CopyOf<T>::plain;
    static void copy(std::array<T, N>& to, const std::array<T, N>& from, const CopyMap& map) {
        for (size_t i = 0; i < N; ++i) copyValue(to[i], from[i], map);
    }
};

struct FieldInfo {
    std::string name;
    const TypeInfo* type = nullptr;
    std::function<void*(void*)> address;                          // stored fields
    // Copies a stored field from one value of the owning type to another (null: the field's
    // type cannot be copied, and neither can its owner).
    std::function<void(void* to, const void* from, const CopyMap& map)> copy;
    std::function<std::shared_ptr<void>(void*)> get;               // computed properties
    std::function<void(void*, const void*)> set;                   // null: read-only
    bool sceneSetting = true;                                      // may a scene file set it
};

struct MethodInfo {
    std::string name;
    std::vector<const TypeInfo*> params;
    const TypeInfo* result = nullptr;  // null for void
    // Calls the method on `self`; a result, if any, is printed into `resultText`.
    std::function<bool(void* self, ArgReader& args, std::string* resultText, std::string& error)> invoke;
};

// A type made of named fields: a component or a plain struct.
class StructType : public TypeInfo {
public:
    using TypeInfo::TypeInfo;
    std::string toText(const void* value) const override;
    bool fromJson(void* value, const nlohmann::json& json, LoadContext& context) const override;
    bool member(const Place& self, std::string_view name, Place& out, std::string& error) const override;

    const FieldInfo* findField(std::string_view name) const;
    const MethodInfo* findMethod(std::string_view name) const;
    const std::vector<FieldInfo>& fields() const { return fields_; }
    const std::vector<MethodInfo>& methods() const { return methods_; }

    std::vector<FieldInfo> fields_;
    std::vector<MethodInfo> methods_;
};

Place placeOfField(const FieldInfo& field, const Place& owner);

// ---- value types ----------------------------------------------------------------------------

template <class T, class Enable = void>
struct TypeOf;  // specialised below and by headers that add value types

template <class T>
const TypeInfo& typeOf() {
    return TypeOf<std::remove_cvref_t<T>>::get();
}

// Numbers, text and the math types print in the console's formats: floats in the shortest
// form that reads back to the same float, vectors "x y z", quaternions "x y z w".
std::string formatFloat(float value);
std::string formatDouble(double value);

template <class T>
class ScalarType final : public TypeInfo {
public:
    using TypeInfo::TypeInfo;
    std::string toText(const void* value) const override;
    bool fromText(void* value, std::string_view text, std::string& error) const override;
    bool fromJson(void* value, const nlohmann::json& json, LoadContext& context) const override;
    bool member(const Place& self, std::string_view name, Place& out, std::string& error) const override;
};

#define KORVANE_SCALAR(T, NAME)                                          \
    template <>                                                          \
    struct TypeOf<T> {                                                   \
        static const TypeInfo& get() {                                   \
            static const ScalarType<T> type(NAME);                       \
            return type;                                                 \
        }                                                                \
    };
KORVANE_SCALAR(bool, "bool")
KORVANE_SCALAR(int, "int")
KORVANE_SCALAR(std::int64_t, "long")
KORVANE_SCALAR(float, "float")
KORVANE_SCALAR(double, "double")
KORVANE_SCALAR(std::string, "string")
KORVANE_SCALAR(Vec2, "Vector2")
KORVANE_SCALAR(Vec3, "Vector3")
KORVANE_SCALAR(Vec4, "Vector4")
KORVANE_SCALAR(Quat, "Quaternion")
KORVANE_SCALAR(Color, "Color")
#undef KORVANE_SCALAR

// Enumerations print by name. An enum header provides `enumNames(E)` next to the enum.
struct EnumNames {
    std::vector<std::pair<std::string, long long>> values;
};

class EnumType final : public TypeInfo {
public:
    EnumType(std::string name, const EnumNames& names, size_t size)
        : TypeInfo(std::move(name)), names_(names), size_(size) {}
    std::string toText(const void* value) const override;
    bool fromText(void* value, std::string_view text, std::string& error) const override;
    bool fromJson(void* value, const nlohmann::json& json, LoadContext& context) const override;

private:
    long long load(const void* value) const;
    void store(void* value, long long v) const;
    const EnumNames& names_;
    size_t size_;
};

template <class E>
struct TypeOf<E, std::enable_if_t<std::is_enum_v<E>>> {
    static const TypeInfo& get() {
        static const EnumType type("enum", enumNames(E{}), sizeof(E));
        return type;
    }
};

// Lists and fixed arrays: `[i]` reaches an element; scene files give JSON arrays.
class SequenceType : public TypeInfo {
public:
    SequenceType(std::string name, const TypeInfo& element) : TypeInfo(std::move(name)), element_(element) {}
    std::string toText(const void* value) const override;
    bool fromJson(void* value, const nlohmann::json& json, LoadContext& context) const override;
    bool element(const Place& self, size_t index, Place& out, std::string& error) const override;
    bool member(const Place& self, std::string_view name, Place& out, std::string& error) const override;

protected:
    virtual size_t size(const void* value) const = 0;
    virtual bool resize(void* value, size_t n) const = 0;
    virtual void* at(void* value, size_t i) const = 0;
    const TypeInfo& element_;
};

template <class T>
class VectorType final : public SequenceType {
public:
    VectorType() : SequenceType("list", typeOf<T>()) {}
    size_t size(const void* v) const override { return static_cast<const std::vector<T>*>(v)->size(); }
    bool resize(void* v, size_t n) const override {
        static_cast<std::vector<T>*>(v)->resize(n);
        return true;
    }
    void* at(void* v, size_t i) const override { return &(*static_cast<std::vector<T>*>(v))[i]; }
};

template <class T, size_t N>
class ArrayType final : public SequenceType {
public:
    ArrayType() : SequenceType("array", typeOf<T>()) {}
    size_t size(const void*) const override { return N; }
    bool resize(void*, size_t n) const override { return n == N; }
    void* at(void* v, size_t i) const override { return &(*static_cast<std::array<T, N>*>(v))[i]; }
};

template <class T>
struct TypeOf<std::vector<T>> {
    static const TypeInfo& get() {
        static const VectorType<T> type;
        return type;
    }
};
template <class T, size_t N>
struct TypeOf<std::array<T, N>> {
    static const TypeInfo& get() {
        static const ArrayType<T, N> type;
        return type;
    }
};

// ---- describing a type ------------------------------------------------------------------------

template <class T>
class Describe {
public:
    explicit Describe(StructType& type) : type_(type) {}

    // `member` may belong to a base class of T: a layer below can own the fields it shares.
    template <class M, class C>
        requires std::is_base_of_v<C, T>
    Describe& field(std::string name, M C::*inherited) {
        M T::*member = inherited;
        FieldInfo f;
        f.name = std::move(name);
        f.type = &typeOf<M>();
        f.address = [member](void* self) -> void* { return &(static_cast<T*>(self)->*member); };
        if constexpr (std::is_copy_assignable_v<M>)
            f.copy = [member](void* to, const void* from, const CopyMap& map) {
                copyValue(static_cast<T*>(to)->*member, static_cast<const T*>(from)->*member, map);
            };
        type_.fields_.push_back(std::move(f));
        return *this;
    }

    // A field that code keeps but that a scene file may not set.
    template <class M, class C>
        requires std::is_base_of_v<C, T>
    Describe& state(std::string name, M C::*member) {
        field(std::move(name), member);
        type_.fields_.back().sceneSetting = false;
        return *this;
    }

    // A computed value with a getter and, optionally, a setter.
    template <class G, class S = std::nullptr_t>
    Describe& property(std::string name, G getter, S setter = nullptr) {
        using V = std::remove_cvref_t<std::invoke_result_t<G, T&>>;
        FieldInfo f;
        f.name = std::move(name);
        f.type = &typeOf<V>();
        f.get = [getter](void* self) -> std::shared_ptr<void> {
            return std::make_shared<V>(std::invoke(getter, *static_cast<T*>(self)));
        };
        if constexpr (!std::is_same_v<S, std::nullptr_t>) {
            f.set = [setter](void* self, const void* value) {
                std::invoke(setter, *static_cast<T*>(self), *static_cast<const V*>(value));
            };
        }
        f.sceneSetting = false;
        type_.fields_.push_back(std::move(f));
        return *this;
    }

    template <class R, class... Args>
    Describe& method(std::string name, R (T::*fn)(Args...)) {
        type_.methods_.push_back(makeMethod<R, Args...>(std::move(name), fn));
        return *this;
    }
    template <class R, class... Args>
    Describe& method(std::string name, R (T::*fn)(Args...) const) {
        type_.methods_.push_back(makeMethod<R, Args...>(std::move(name), fn));
        return *this;
    }

    // Takes in the fields and methods of a base class.
    template <class B>
    Describe& base() {
        static_assert(std::is_base_of_v<B, T>);
        StructType scratch(type_.name());
        Describe<B> baseDescribe(scratch);
        B::describe(baseDescribe);
        for (auto& f : scratch.fields_) {
            FieldInfo g = f;
            auto toBase = [](void* self) -> void* { return static_cast<B*>(static_cast<T*>(self)); };
            if (f.address) g.address = [a = f.address, toBase](void* self) { return a(toBase(self)); };
            if (f.get) g.get = [a = f.get, toBase](void* self) { return a(toBase(self)); };
            if (f.set) g.set = [a = f.set, toBase](void* self, const void* v) { a(toBase(self), v); };
            if (f.copy)
                g.copy = [a = f.copy, toBase](void* to, const void* from, const CopyMap& map) {
                    a(toBase(to), toBase(const_cast<void*>(from)), map);
                };
            type_.fields_.push_back(std::move(g));
        }
        for (auto& m : scratch.methods_) {
            MethodInfo n = m;
            n.invoke = [inv = m.invoke](void* self, ArgReader& args, std::string* out, std::string& err) {
                return inv(static_cast<B*>(static_cast<T*>(self)), args, out, err);
            };
            type_.methods_.push_back(std::move(n));
        }
        return *this;
    }

private:
    template <class R, class... Args, class Fn>
    static MethodInfo makeMethod(std::string name, Fn fn);
    StructType& type_;
};

// Invokes a member function with arguments read one by one from an ArgReader. Routines
// returned by a method are handed to `adoptResult`, which components use to run them.
template <class R>
struct MethodResult {
    static const TypeInfo* type() { return &typeOf<R>(); }
    static void deliver(void* /*self*/, R&& r, std::string* out) {
        if (out) *out = typeOf<R>().toText(&r);
    }
};
template <>
struct MethodResult<void> {
    static const TypeInfo* type() { return nullptr; }
};

template <class T>
template <class R, class... Args, class Fn>
MethodInfo Describe<T>::makeMethod(std::string name, Fn fn) {
    MethodInfo m;
    m.name = std::move(name);
    m.params = {&typeOf<Args>()...};
    if constexpr (std::is_same_v<std::remove_cvref_t<R>, Routine>) m.result = nullptr;
    else m.result = MethodResult<std::remove_cvref_t<R>>::type();
    m.invoke = [fn](void* self, ArgReader& args, std::string* out, std::string& error) -> bool {
        if (args.count() != sizeof...(Args)) {
            error = "takes " + std::to_string(sizeof...(Args)) + " argument(s), got " + std::to_string(args.count());
            return false;
        }
        std::tuple<std::remove_cvref_t<Args>...> values{};
        bool ok = true;
        size_t i = 0;
        std::apply([&](auto&... v) { ((ok = ok && args.read(i, typeOf<decltype(v)>(), &v, error), ++i), ...); },
                   values);
        if (!ok) return false;
        T& obj = *static_cast<T*>(self);
        if constexpr (std::is_void_v<R>) {
            std::apply([&](auto&... v) { (obj.*fn)(v...); }, values);
        } else if constexpr (std::is_same_v<std::remove_cvref_t<R>, Routine>) {
            // A waiting routine called by name runs as the behaviour's own.
            std::apply([&](auto&... v) { obj.spawn((obj.*fn)(v...)); }, values);
        } else {
            MethodResult<std::remove_cvref_t<R>>::deliver(self, std::apply([&](auto&... v) { return (obj.*fn)(v...); }, values),
                                                          out);
        }
        return true;
    };
    return m;
}

// Plain structs with a static describe() are value types too (a weapon record in a list).
template <class T>
concept Describable = requires(Describe<T>& d) { T::describe(d); };

template <class T>
class DescribedStruct final : public StructType {
public:
    explicit DescribedStruct(std::string name) : StructType(std::move(name)) {
        Describe<T> d(*this);
        T::describe(d);
    }
};

// Reads method arguments from console words, each parsed as the parameter's type.
class TextArgs final : public ArgReader {
public:
    explicit TextArgs(std::vector<std::string> words) : words_(std::move(words)) {}
    size_t count() const override { return words_.size(); }
    bool read(size_t index, const TypeInfo& type, void* out, std::string& error) override;

private:
    std::vector<std::string> words_;
};

}  // namespace engine

namespace engine {
template <class T>
    requires(Describable<T> && !std::is_base_of_v<Component, T>)
struct TypeOf<T> {
    static const TypeInfo& get() {
        static const DescribedStruct<T> type(T::kType);
        return type;
    }
};
// A described struct copies whole, then field by field so that references in it follow the copy.
template <class T>
    requires(Describable<T> && !std::is_base_of_v<Component, T>)
struct CopyOf<T> {
    static constexpr bool plain = false;
    static void copy(T& to, const T& from, const CopyMap& map) {
        to = from;
        for (auto& f : static_cast<const StructType&>(typeOf<T>()).fields())
            if (f.copy) f.copy(&to, &from, map);
    }
};
}  // namespace engine
