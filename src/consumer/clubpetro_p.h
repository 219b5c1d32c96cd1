#pragma once

#include <runtime/variant.h>

#include <QString>

struct SaleRecord;

// The sale's customer at the fuel-station loyalty programme (ClubPetro). Owner: the partner's
// steps. The document named for this sale, the segment its consult found and the redemption's
// result belong to this customer and go with the sale; the programme's token, address and online
// switch, which the till keeps, are ClubPetroLink (salestate_till.h). Only the consumer's
// partner steps read it: the record holds it as its opaque clubPetroCustomer, and the other
// subsystems ask ConsumerSale (clubPetroCpf(), clubPetroSegmentGroup(), clubPetroFailure()).
struct ClubPetroCustomer
{
    QString stCNPJFil;                  // branch CNPJ sent by the consult
    QString stCpfClubPetro;             // customer document of the sale
    QString stGrupoConsClubPetro;       // segment group of the consulted customer
    bool boCliClubPetroExiste = true;   // the customer exists and may take part
    QString stMensagemClubPetro;        // operator message of the last failure
    QString stMensagemClubPetroAux;     // detail of the last failure, for the log
    QString stErroRequisicao;           // error text of the last failed request
    QString stClubPetroResult;          // answer text of the last successful request
    QString JSONBody;                   // JSON text of the token request
    // Result of the redemption: CNPJ used, authorisation, kind ("N" none, "F" failed, "O" done).
    QString stCDCNPJRESGSALDO;
    QString stCDINTRESGSALDO;
    QString stIDTIPORESGATE = QStringLiteral("N");
    double doSaldoRest = 0.0;           // remaining balance after the redemption
    QString stIdUnicoClubPetro;         // id_consumo_ponto of the redemption under way
    Variant arResultClubPetro;          // last request: [0] HTTP status, [1] answer or error
};

ClubPetroCustomer &clubPetroCustomerOf(SaleRecord &sale);
const ClubPetroCustomer &clubPetroCustomerOf(const SaleRecord &sale);
