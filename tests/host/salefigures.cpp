/*
 * Builds the fixed list of labelled queries that read the base's standing sales (state 'O') and
 * the consumers' points and balances, and turns each fetched row into one comparable text line.
 * statements() returns one function-local static list, built on the first call. line() formats a
 * row fetched by one of those queries under that query's label.
 */
#include "salefigures.h"

#include <QStringList>

namespace SaleFigures {

const QList<Statement> &statements()
{
    // Shared tail of each child-table query: it is appended right after the alias X, joins each
    // row to its sale and keeps only rows whose sale is standing.
    static const QString standing = QStringLiteral(
        "JOIN VENDA V ON V.CDFILIAL = X.CDFILIAL AND V.CDCAIXA = X.CDCAIXA AND V.NRSEQVENDA = X.NRSEQVENDA "
        "WHERE V.IDSITUVENDA = 'O'");
    // Each query ends in an ORDER BY, so the same stored rows always come out as the same sequence
    // of lines.
    static const QList<Statement> all{
        {QStringLiteral("venda"), QStringLiteral("SELECT VRTOTVENDA, VRTXSERVICO, CDCLIENTE, CDCONSUMIDOR, IDTPEMISVEND "
                                                 "FROM VENDA WHERE IDSITUVENDA = 'O' ORDER BY NRSEQVENDA")},
        {QStringLiteral("item"), QStringLiteral("SELECT X.CDPRODUTO, X.QTPRODCOMVEN, X.VRPRECCOMVEN, X.VRUNITVENDCL, "
                                                "X.VRDESCCOMVEN, X.VRACRCOMVEN, X.VRRATDESCVEN FROM ITEMVENDA X ")
                                     + standing + QStringLiteral(" ORDER BY V.NRSEQVENDA, X.NRSEQUITVEND")},
        {QStringLiteral("pagamento"), QStringLiteral("SELECT X.CDTIPORECE, X.VRMOVIVEND, X.VRTROCO, X.IDTIPOMOVIVE "
                                                     "FROM MOVCAIXA X ")
                                          + standing + QStringLiteral(" ORDER BY V.NRSEQVENDA, X.CDTIPORECE, X.VRMOVIVEND")},
        {QStringLiteral("débito"), QStringLiteral("SELECT CASE WHEN COALESCE(X.CDCONSUMIDOR, '') = '' THEN 'empresa' "
                                                  "ELSE 'consumidor' END AS QUEM, X.VRMOVCLI, X.IDTIPMOCVLI FROM MOVICLIE X ")
                                       + standing + QStringLiteral(" ORDER BY V.NRSEQVENDA, QUEM")},
        {QStringLiteral("extrato"), QStringLiteral("SELECT X.CDFAMILISALD, X.IDTPMOVEXT, X.VRMOVEXTCONS FROM EXTRATOCONS X ")
                                        + standing + QStringLiteral(" ORDER BY V.NRSEQVENDA, X.CDFAMILISALD, X.IDTPMOVEXT")},
        {QStringLiteral("pontos"), QStringLiteral("SELECT CDCLIENTE, CDCONSUMIDOR, CDCAMPANHA, SUM(VRSALDOCONS) "
                                                  "FROM MOVPONTOCONS GROUP BY CDCLIENTE, CDCONSUMIDOR, CDCAMPANHA "
                                                  "ORDER BY 1, 2, 3")},
        {QStringLiteral("saldo"), QStringLiteral("SELECT CDCLIENTE, CDCONSUMIDOR, CDFAMILISALD, VRSALDCONFAM FROM SALDOCONS "
                                                 "ORDER BY 1, 2, 3")},
    };
    return all;
}

QString line(const QString &what, const QList<QVariant> &row)
{
    QStringList cells;
    for (const QVariant &value : row) {
        const int type = value.typeId();
        // Only these four types count as numbers; any other type is printed through toString.
        const bool number = type == QMetaType::Double || type == QMetaType::LongLong || type == QMetaType::Int
            || type == QMetaType::Float;
        // A null prints as an empty cell, so it reads the same as an empty text. A Double 22.9 and
        // an Int 2 become "22.90" and "2.00", and a text " 01 " becomes "01".
        cells << (value.isNull() ? QString()
                  : number       ? QString::number(value.toDouble(), 'f', 2)
                                 : value.toString().trimmed());
    }
    // For example, "item" with cells 01001, 1.00 and 22.90 gives "item: 01001|1.00|22.90"; an
    // empty row gives "item: ".
    return what + QStringLiteral(": ") + cells.join(QLatin1Char('|'));
}

} // namespace SaleFigures
