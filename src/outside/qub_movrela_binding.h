#pragma once

#include "qub_movrela_db.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace Qub_movrela {

// Which parameter of a row each placeholder of a statement takes. Names are matched without
// regard to case, each placeholder against every parameter: done for every row of a large write,
// that costs more than the values themselves, so it is done once for rows that name their
// parameters alike (the same names in the same order) and each such row is bound by position.
class ParamBinding
{
public:
    // Matches the placeholders `names` with the parameters of `params`. False, with the failure's
    // text, when a parameter is no placeholder's; a placeholder without a parameter fails when
    // its value is asked for, in order.
    bool resolve(const QStringList &names, const Params &params, QString *error);
    // Whether `params` name their parameters as the row resolved did, in the same order, for the
    // same placeholders: they are matched alike.
    bool fits(const QStringList &names, const Params &params) const;
    // The driver's value of each placeholder, in order, from `params`, a row the binding fits.
    // False, with the failure's text, at a placeholder without a parameter or an improper value.
    bool values(const Params &params, QList<QVariant> *values, QString *error) const;

private:
    QStringList m_names;       // the placeholders, in order
    QStringList m_given;       // the names of the parameters of the row resolved, in order
    QList<qsizetype> m_params; // for each placeholder, its parameter's index; -1 when none
};

} // namespace Qub_movrela
