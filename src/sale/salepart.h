#pragma once

#include <memory>

// A family of the per-sale record that one subsystem alone reads, declared in that subsystem's
// own header (docs/adding.md): the record names the family by a forward declaration only and
// holds it without knowing its fields, so a field added to it rebuilds only the files of that
// subsystem that include the header, not every file that sees the sale's state. It is copied and
// dropped whole with the record: a fresh record holds the family at the initial values of its
// declaration, made the first time it is asked for.
//
// The family is the part's own type: a part reads only as the family it holds, so asking it for
// another does not compile, in any build, rather than reading one family's fields as another's.
template <class Family>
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

    Family &get()
    {
        if (!m_held)
            m_held = std::make_unique<Held>();
        return static_cast<Held &>(*m_held).value; // Held is the only kind m_held ever holds
    }

    // Read only: a family never asked for reads as its initial values.
    const Family &get() const
    {
        static const Family fresh{};
        return m_held ? static_cast<const Held &>(*m_held).value : fresh;
    }

private:
    // Copying and dropping go through Base, which does not need the family's fields: the record
    // is copied and destroyed where the family is only declared.
    struct Base
    {
        virtual ~Base() = default;
        virtual std::unique_ptr<Base> clone() const = 0;
    };
    struct Held final : Base
    {
        Family value{};
        std::unique_ptr<Base> clone() const override { return std::make_unique<Held>(*this); }
    };
    std::unique_ptr<Base> m_held;
};
