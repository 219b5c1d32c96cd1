#pragma once

#include <QtGlobal>

#include <memory>
#include <typeinfo>

// A family of the per-sale record that one subsystem alone reads, declared in that subsystem's
// own header (docs/adding.md): the record holds it without knowing its fields, so a field added
// to it rebuilds only the files of that subsystem that include the header, not every file that
// sees the sale's state. It is copied and dropped whole with the record: a fresh record holds
// the family at the initial values of its declaration, made the first time it is asked for.
class SalePart
{
public:
    SalePart() = default;
    SalePart(const SalePart &other) : m_held(other.m_held ? other.m_held->clone() : nullptr) {}
    SalePart &operator=(const SalePart &other)
    {
        if (this != &other)
            m_held = other.m_held ? other.m_held->clone() : nullptr;
        return *this;
    }
    SalePart(SalePart &&) noexcept = default;
    SalePart &operator=(SalePart &&) noexcept = default;
    ~SalePart() = default;

    // The family, of the one type its subsystem keeps here.
    template <class Family>
    Family &get()
    {
        if (!m_held)
            m_held = std::make_unique<Held<Family>>();
        Q_ASSERT(typeid(*m_held) == typeid(Held<Family>));
        return static_cast<Held<Family> &>(*m_held).value;
    }

    // Read only: a family never asked for reads as its initial values.
    template <class Family>
    const Family &get() const
    {
        static const Family fresh{};
        if (!m_held)
            return fresh;
        Q_ASSERT(typeid(*m_held) == typeid(Held<Family>));
        return static_cast<const Held<Family> &>(*m_held).value;
    }

private:
    struct Base
    {
        virtual ~Base() = default;
        virtual std::unique_ptr<Base> clone() const = 0;
    };
    template <class Family>
    struct Held final : Base
    {
        Family value;
        std::unique_ptr<Base> clone() const override { return std::make_unique<Held>(*this); }
    };
    std::unique_ptr<Base> m_held;
};
