/*
 * Cuts the buyer's number, name and address to the widths of the columns that store them, through
 * Schema::fitted.
 */
#include "salestate_documents.h"

#include <server/schema.h>

void FiscalTexts::keepBuyerToColumns()
{
    stCpfCnpjNota = Schema::fitted(QStringLiteral("VENDA"), QStringLiteral("NRINSCRCONS"), stCpfCnpjNota);
    stNomeNota = Schema::fitted(QStringLiteral("ITCOMANDAVEN"), QStringLiteral("NMCONSVEND"), stNomeNota);
    stEnderecoNota = Schema::fitted(QStringLiteral("VENDA"), QStringLiteral("DSENDEVENDA"), stEnderecoNota);
}
