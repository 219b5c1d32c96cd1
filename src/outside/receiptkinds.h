#pragma once

#include <QLatin1StringView>
#include <QStringView>

// The kinds of receipt type (TIPORECE.IDTIPORECE) the till tells apart, spelt in this one place:
// the code compares a kind with the names below, and the statements, written as literals, spell a
// kind with the RECEIPT_KIND_ macros (a statement text must be one literal).
#define RECEIPT_KIND_CASH "1"
#define RECEIPT_KIND_CREDIT_CARD "2"
#define RECEIPT_KIND_DEBIT_CARD "3"
#define RECEIPT_KIND_MEAL_VOUCHER "5"
#define RECEIPT_KIND_PIX "6"
#define RECEIPT_KIND_PERSONAL_CREDIT "9"
#define RECEIPT_KIND_CONSUMER_DEBIT "A"
#define RECEIPT_KIND_CHART_CARD "E"
#define RECEIPT_KIND_WALLET "I"
// The kinds a consumer's balance pays, as a statement's list: "('9', 'A')".
#define RECEIPT_KINDS_PAID_BY_BALANCE "('" RECEIPT_KIND_PERSONAL_CREDIT "', '" RECEIPT_KIND_CONSUMER_DEBIT "')"

namespace ReceiptKind {

inline constexpr QLatin1StringView Cash{RECEIPT_KIND_CASH};
inline constexpr QLatin1StringView CreditCard{RECEIPT_KIND_CREDIT_CARD};
inline constexpr QLatin1StringView DebitCard{RECEIPT_KIND_DEBIT_CARD};
inline constexpr QLatin1StringView MealVoucher{RECEIPT_KIND_MEAL_VOUCHER};
inline constexpr QLatin1StringView Pix{RECEIPT_KIND_PIX};
inline constexpr QLatin1StringView PersonalCredit{RECEIPT_KIND_PERSONAL_CREDIT}; // the consumer's prepaid credit
inline constexpr QLatin1StringView ConsumerDebit{RECEIPT_KIND_CONSUMER_DEBIT};   // the consumer's payroll debit
inline constexpr QLatin1StringView ChartCard{RECEIPT_KIND_CHART_CARD};           // the CHART card program's card
inline constexpr QLatin1StringView Wallet{RECEIPT_KIND_WALLET};                  // the AME digital wallet

// A card, credit or debit: charged through the card program, and undone there when its sale is
// not kept.
inline bool isCard(QStringView kind)
{
    return kind == CreditCard || kind == DebitCard;
}

// Paid by a consumer's balance, personal credit or consumer debit (the letter without regard to
// case): never handed over at the till, and given back by the sale's cancellation.
inline bool paidByBalance(QStringView kind)
{
    return kind == PersonalCredit || kind.compare(ConsumerDebit, Qt::CaseInsensitive) == 0;
}

} // namespace ReceiptKind
