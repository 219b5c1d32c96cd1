/*
 * Builds, in the constructor, the field definitions of every client dataset the sale form uses,
 * from compact tables of name, type and size. Two define overloads either replace a dataset's
 * definitions or add a shared head followed by a dataset's own columns. cadastreFiles pairs each
 * file name with a member pointer, and all() and byName reach every dataset through one list. The
 * definitions give each dataset the columns the code reads, so a dataset left unfilled can still
 * be created empty.
 */
#include "saledatasets.h"

#include <initializer_list>

namespace {

// One column: a Latin-1 name, its field type and a size that defaults to 0, which is what the
// number, stamp and whole columns keep.
struct FieldSpec
{
    const char *name;
    FieldType type;
    int size = 0;
};

// Short aliases keep the tables on few lines. Money (Currency) is distinct from Number (Double),
// so the same column name can carry either type in different datasets.
constexpr FieldType Text = FieldType::String;
constexpr FieldType Number = FieldType::Double;
constexpr FieldType Stamp = FieldType::DateTime;
constexpr FieldType Money = FieldType::Currency;
constexpr FieldType Whole = FieldType::Integer;
constexpr FieldType Fixed = FieldType::FixedString;

// Clears first, so a second define on the same dataset replaces its columns instead of adding to
// them; the list order is the column order.
void define(ClientDataSet &dataset, std::initializer_list<FieldSpec> fields)
{
    dataset.FieldDefs().Clear();
    for (const FieldSpec &field : fields)
        dataset.FieldDefs().Add(QString::fromLatin1(field.name), field.type, field.size);
}

// The leading columns that a sale row and a cancelled sale row share, in their order.
const std::initializer_list<FieldSpec> saleRowHead{
    {"CDFILIAL", Text, 4}, {"NRVENDAREST", Text, 10}, {"NRCOMANDA", Text, 10},
    {"CDPRODUTO", Text, 10}, {"IDPRODIMPFIS", Text, 1}, {"NRPRODCOMVEN", Text, 6},
    {"QTPRODCOMVEN", Number}, {"VRPRECCOMVEN", Number}, {"IDSTPRCOMVEN", Text, 1},
    {"VRDESCCOMVEN", Number}, {"NRLUGARMESA", Text, 3}, {"CDGRPOCOR", Text, 2},
    {"CDOCORR", Text, 2}, {"NRMESAORIG", Text, 4}, {"CDLOJAORIG", Text, 10},
    {"CDARVPROD", Text, 20}, {"NMPRODUTO", Text, 50}, {"CDVENDEDOR", Text, 4},
    {"DTHRABERMESA", Stamp}, {"DTHRFECHMESA", Stamp}, {"VRDESCOMANDA", Number},
    {"NRCUPOMFIS", Fixed, 10}, {"CDOPERADOR", Text, 12}, {"CDLOJA", Text, 10},
    {"IDTPIMPOSFIS", Text, 1}, {"CDIMPOSTO", Text, 2}, {"IDTPFORPGVEN", Fixed, 1},
    {"CDEMPRESA", Text, 2}, {"VRTXSERVICO", Number}, {"VRCONSUMAMIN", Number},
    {"VRPEALIMPFIS", Text, 100}, {"CDLOJAIT", Text, 10}, {"IDCONFIGPROD", Text, 10},
    {"NMOPERADOR", Text, 50}, {"NMLOJA", Text, 50}};

// A dataset whose fields are a shared head followed by its own columns.
void define(ClientDataSet &dataset, std::initializer_list<FieldSpec> head, std::initializer_list<FieldSpec> own)
{
    // The head is defined (and cleared) first, so head columns always come before the own ones in
    // both datasets that use it; the own columns are appended with no check against the head.
    define(dataset, head);
    for (const FieldSpec &field : own)
        dataset.FieldDefs().Add(QString::fromLatin1(field.name), field.type, field.size);
}

} // namespace

// The order is needed: defineSettlement adds payment columns to cdsMovCaixa, which
// defineSettlementRows defines with a clear. Running them the other way round would wipe those
// payment columns.
SaleDatasets::SaleDatasets()
{
    defineParameters();
    defineCadastres();
    defineSale();
    defineSettlementRows();
    defineServerAnswers();
    defineSettlement();
    defineEntry();
    defineTickets();
    definePrintParameters();
    defineCardReceipt();
    definePartners();
}

// Built once on first call. Each entry pairs the file name with a pointer to a member dataset, so
// the same list serves any SaleDatasets object. File and member names need not agree:
// "ProdLoja.cds" fills cdsPortaProd and "AliqSistema.cds" fills cdsAliquota. Only some of these
// datasets get columns in defineCadastres; the others get no definitions in this file.
const QList<SaleDatasets::CadastreFile> &SaleDatasets::cadastreFiles()
{
    static const QList<CadastreFile> files = {
        {"ConfTipoRece.cds", &SaleDatasets::cdsConfTipoRece},
        {"AliqImpFis.cds", &SaleDatasets::cdsAliqImpFis},
        {"Cad_Cliente.cds", &SaleDatasets::cdsCliente},
        {"EcfCaixa.cds", &SaleDatasets::cdsECFCaixa},
        {"Garcom.cds", &SaleDatasets::cdsGarcom},
        {"Operador.cds", &SaleDatasets::cdsOperador},
        {"Produtos.cds", &SaleDatasets::cdsProdutos},
        {"ProdutoCombinado.cds", &SaleDatasets::cdsProdutoCombinado},
        {"MaxGrupo.cds", &SaleDatasets::cdsMaxGrupo},
        {"MaxProduto.cds", &SaleDatasets::cdsMaxProduto},
        {"ProdLoja.cds", &SaleDatasets::cdsPortaProd},
        {"AliqSistema.cds", &SaleDatasets::cdsAliquota},
        {"MenuCombinado.cds", &SaleDatasets::cdsMenuComb},
        {"ConfigProd.cds", &SaleDatasets::cdsConfigProd},
        {"ConfigGrupo.cds", &SaleDatasets::cdsConfigGrupo},
        {"AberturaCaixa.cds", &SaleDatasets::cdsValidaAbertura},
        {"ProdServtCon.cds", &SaleDatasets::cdsProdServTCon},
        {"ProdrServ.cds", &SaleDatasets::cdsProdServ},
        {"FamSaldoFili.cds", &SaleDatasets::cdsFamSaldo},
        {"DataMovimento.cds", &SaleDatasets::cdsDataMovimento},
        {"FiliOper.cds", &SaleDatasets::cdsFiliOper},
        {"ProdAmbiente.cds", &SaleDatasets::cdsProdAmbiente},
        {"MesaSala.cds", &SaleDatasets::cdsMesaSala},
    };
    return files;
}

QList<ClientDataSet *> SaleDatasets::all()
{
    // Four datasets that are not cadastres come first, then the cadastres in cadastreFiles order,
    // then the working and answer datasets.
    QList<ClientDataSet *> found = {&cdsParametrosQub, &cdsIdentPaf, &cdsDadosCRMBONUS,
                                    &cdsControleAcess};
    // The member pointer is applied to this object, giving its own dataset.
    for (const CadastreFile &cadastre : cadastreFiles())
        found.append(&(this->*cadastre.dataset));
    found += {&cdsItems, &cdsFamiliaSaldo, &cdsFamSaldoComp, &cdsEmprestimoFam, &cdsValidaProd,
              &cdsProdCombinado, &cdsItensCancelados, &cdsObsItens, &cdsObsItensEst,
              &cdsPromoComanda, &cdsListaBeneficio, &cdsDescVendaFid, &cdsPromocaoInt, &cdsProdutosInt,
              &cdsErros, &cdsItPromoComb, &cdsItPromoObs, &cdsControlPromoObs,
              &cdsCupomDescVenda, &cdsExtratoTemp, &cdsVenda, &cdsImpImposto, &cdsVendaCancelada,
              &cdsMovCaixa, &cdsDevolucao, &cdsExtConsFid, &cdsConsumidorDLV, &cdsCadConsumidor, &cdsImpBackup,
              &cdsDadosResgSaldo, &cdsCampanha, &cdsObs, &cdsTipoSaldoProd, &cdsValidProdNFCe,
              &cdsRegraFisPdv, &cdsVazio, &cdsRetornaPreco, &cdsPesqProd, &cdsItPromoCombAux,
              &cdsBrindeCamp, &cdsPremio, &cdsPremioComb, &cdsPremioObs, &cdsImprimePedido,
              &cdsParamImpCupNF, &cdsUltTef, &cdsConsultaSaldo, &cdsTipoConsLoja, &cdsOrdFam,
              &cdsSupOrdemFamilia, &cdsConsumoFamilia, &cdsTipoConsFili, &cdsProdSubsidiado,
              &cdsVerifProdConsumi, &cdsConsClubPetro, &cdsDadosGCOM, &cdsPromocao, &cdsDadosPreVDSaldo,
              &cdsSaldo, &cdsMinDtMovExtCons};
    return found;
}

// Rebuilds the full list on each call and scans it in all() order, comparing each dataset's Name()
// without regard to case; the first match wins, and null means no dataset of that name.
ClientDataSet *SaleDatasets::byName(const QString &name)
{
    for (ClientDataSet *dataset : all()) {
        if (dataset->Name().compare(name, Qt::CaseInsensitive) == 0)
            return dataset;
    }
    return nullptr;
}

// The parameter file and the identification file bring their own fields; these are the
// columns start-up reads from them.
void SaleDatasets::defineParameters()
{
    // The parameter dataset cdsParametrosQub gets no definitions here, only these two.
    define(cdsIdentPaf, {{"MD5ARQUIVOTXT", Text, 200}});
    define(cdsDadosCRMBONUS, {{"IDCRMBONUS", Text, 1},
                              {"CDURLCRMBONUS", Text, 200},
                              {"CDAUTHCRMBONUS", Text, 200},
                              {"CDCODECRMBONUS", Text, 50}});
}

// Files written by the host carry their own fields; these are the columns the screen reads,
// so that an absent file still leaves a dataset that can be created empty.
void SaleDatasets::defineCadastres()
{
    define(cdsConfTipoRece, {{"CDTIPORECE", Text, 3}, {"IDTIPORECE", Text, 2}});
    define(cdsCliente, {{"CDCLIENTE", Text, 15}, {"NMFANTCLIE", Text, 60}});
    define(cdsGarcom, {{"CDVENDEDOR", Text, 4}, {"NMFANVEN", Text, 30}, {"CDOPERADOR", Text, 12},
                       {"CDFILIAL", Text, 4}, {"CDCAIXA", Text, 3}});
    // CDFILIAL and CDCAIXA have the same sizes here as in cdsGarcom just above.
    define(cdsValidaAbertura, {{"CDFILIAL", Text, 4}, {"CDCAIXA", Text, 3},
                               {"DTABERCAIX", Stamp}, {"CDATIVACAOSAT", Text, 200}});
    define(cdsDataMovimento, {{"DATAMOVIMENTO", Stamp}});
    // Every column of the screen configuration, colours and font included, is kept as text.
    define(cdsConfigGrupo, {{"NRBUTTON", Text, 2}, {"NRPGCONFTELA", Text, 2},
                            {"IDTPBUTTON", Text, 1}, {"DSBUTTON", Text, 30},
                            {"NRFONTETEXT", Text, 3}, {"NRCOLORTEXT", Text, 10},
                            {"NRCOLORBACK", Text, 10}});
    define(cdsMaxGrupo, {{"QTDEPG", Text, 2}});
    // The page count QTDEPG is a two-character text in both cdsMaxGrupo and cdsMaxProduto.
    define(cdsMaxProduto, {{"NRBUTTONAUX", Text, 5}, {"NRPGCONFTAUX", Text, 2},
                           {"QTDEPG", Text, 2}});
    // The second and pull outputs of a product repeat its first output's port, model and sequence
    // columns under their own names.
    define(cdsPortaProd, {{"CDLOJA", Text, 10}, {"CDPRODUTO", Text, 20},
                          {"CDPORIMPPROD", Text, 15}, {"IDIMPCANITEM", Text, 1},
                          {"CDARVPROD", Text, 20}, {"MODELOPROD", Text, 2},
                          {"MODELOPROD2", Text, 2}, {"CDPORIMPPROD2", Text, 15},
                          {"PORTAPUXA", Text, 15}, {"MODELOPUXA", Text, 2},
                          {"IDIMPRODUVEZ", Text, 1}, {"NRSEQIMPRPROD", Text, 10},
                          {"NRSEQIMPRPROD2", Text, 10}, {"NRSEQIMPRPUXA", Text, 10}});
    define(cdsProdAmbiente, {{"CDPRODUTO", Text, 20}, {"CDAMBIENTE", Text, 10},
                             {"NRSEQIMPRLOJA", Text, 10}, {"IDMODEIMPRES", Text, 2},
                             {"CDPORTAIMPR", Text, 15}});
    define(cdsControleAcess, {{"CDOPERADOR", Text, 12}, {"NMOPERADOR", Text, 50}});
    // Unlike cdsAliqImpFis below, which keys by CDALIQIMPFIS, this rate list keys by product and
    // tax code and carries the rate as a number.
    define(cdsAliquota, {{"CDPRODUTO", Text, 20}, {"CDIMPOSTO", Text, 2}, {"VRPEALIMPFIS", Number},
                         {"NMIMPOSTO", Text, 30}, {"SGIMPOSTO", Text, 10},
                         {"IDTPIMPOSFIS", Text, 1}});
    define(cdsAliqImpFis, {{"CDALIQIMPFIS", Text, 5}, {"VRALIQIMPFIS", Number},
                           {"IDALIQIMPFIS", Text, 1}});
}

void SaleDatasets::defineSale()
{
    defineItems();
    defineCancelledItems();
    // cdsFamiliaSaldo and cdsFamSaldoComp get identical columns.
    define(cdsFamiliaSaldo, {{"CDFAMILISALD", Text, 3}, {"VRSALDCONFAM", Number}});
    define(cdsFamSaldoComp, {{"CDFAMILISALD", Text, 3}, {"VRSALDCONFAM", Number}});
    define(cdsEmprestimoFam, {{"CDFAMILISALD", Text, 3}, {"IDTPMOVEXT", Text, 1},
                              {"VRMOVEXTCONS", Number}});
    define(cdsValidaProd, {{"CDPRODUTO", Text, 20}, {"NMPRODUTO", Text, 50}});
    define(cdsProdCombinado, {{"CDPRODUTO", Text, 20}});
    // cdsPromoComanda and cdsPromocaoInt share their shape (a 37-character id, name, text, two
    // type flags, discount and sale value); only the comanda one adds IDUTPROMOCOM.
    define(cdsPromoComanda, {{"IDPROMOCOM", Text, 37}, {"NMPROMOCOM", Text, 100}, {"DSPROMOCOM", Text, 256},
                             {"IDTPPROMOCOM", Text, 1}, {"IDTPDESCPROMO", Text, 1}, {"VRDESCPROMO", Number},
                             {"VRVENDAPROMO", Number}, {"IDUTPROMOCOM", Text, 1}});
    define(cdsListaBeneficio, {{"CDCAMPANHA", Text, 10}, {"VRDESBENECONS", Number}, {"NRSEQPRODCAMP", Text, 10},
                               {"IDTPDESBENECONS", Text, 20}, {"NRSEQBENEFICIO", Text, 20},
                               {"CDIDCONSUMID", Text, 21}, {"QTDEBENEFICIO", Number}});
    define(cdsPromocaoInt, {{"IDPROMOCAO", Text, 37}, {"NMPROMOCAO", Text, 100}, {"DSPROMOCAO", Text, 256},
                            {"IDTPPROMOCAO", Text, 1}, {"IDTPDESCPROMO", Text, 1}, {"VRDESCPROMO", Number},
                            {"VRVENDAPROMO", Number}});
    // The service's errors carry their own layout; these are the two columns read.
    define(cdsErros, {{"CDERRO", Text, 20}, {"DSERROCONS", Text, 255}});
    // CDPRODUTO is 10 characters here against 20 in cdsItems, and INCLUIDO is a five-character
    // text.
    define(cdsProdutosInt, {{"IDPROMOCAO", Text, 37}, {"CDPRODUTO", Text, 10}, {"QTPRODCOMVEN", Number},
                            {"VRPRECCOMVEN", Number}, {"NRPRODCOMVEN", Text, 6}, {"INCLUIDO", Text, 5}});
    define(cdsCupomDescVenda, {{"CDCUPOMDESCQUB", Text, 10}});
    // Combo and receipt definitions are reached from defineSale, so they also run before
    // defineSettlementRows.
    defineCombos();
    defineReceipt();
}

// The lines of the open sale, in the order of their columns; the index on DTINCLUSAO keeps
// lines of the same moment in the order they were added.
void SaleDatasets::defineItems()
{
    // Prices, discounts and the ACRESITEM and SOMA columns are Money here, while cdsVenda holds
    // the same names as Number. QTPRODCOMVEN is text here but a number in the shared head. Values
    // copied between the two go through these differing types.
    define(cdsItems,
           {{"CDPRODUTO", Text, 20}, {"NMPRODUTO", Text, 50}, {"VRPRECCOMVEN", Money},
            {"QTPRODCOMVEN", Text, 20}, {"STPEDESC", Text, 20}, {"VRDESCCOMVEN", Money},
            {"NRLUGARMESA", Text, 2}, {"DTINCLUSAO", Stamp}, {"STOBSPEDIDO", Text, 2000},
            {"stCdAliq", Text, 100}, {"NRSEQ", Text, 3}, {"CDARVPROD", Text, 20},
            {"CDLOJA", Text, 10}, {"NRMESA", Text, 20}, {"CDFILIAL", Text, 4},
            {"CDVENDEDOR", Text, 4}, {"CDOPERADOR", Text, 12}, {"CDLOJAIT", Text, 10},
            {"IDPRODIMPFIS", Text, 1}, {"NRCUPOMFIS", Text, 10}, {"DTABERCAIX", Stamp},
            {"NRVENDAREST", Text, 10}, {"NRCOMANDA", Text, 10}, {"VRDESCOMANDA", Number},
            {"VRTXSERVICO", Number}, {"CDAGRUPPROD", Text, 2}, {"NRSEQPRODCOM", Text, 3},
            {"VRACRCOMVEN", Number}, {"CDFAMILISALD", Text, 3}, {"CDSERVFILI", Text, 5},
            {"ACRESITEM", Money}, {"SOMA", Money}, {"NRINSCRCONS", Text, 20},
            {"NMCONSVEND", Text, 50}, {"SGUNIDADE", Text, 10}, {"IDIMPCANITEM", Text, 1},
            {"CDPORIMPPROD", Text, 15}, {"VRUNITVENDCL", Number}, {"CDPRODPROMOCAO", Text, 10},
            {"NRCONTCUPOMFISC", Text, 10}, {"CDORDALIQIMPR", Text, 5}, {"VRALIQIMPR", Number},
            {"DSENDEVENDA", Text, 60}, {"NRSUBSERIEVND", Text, 50}, {"NRORDEMVND", Text, 50},
            {"NRSERIEVND", Text, 50}, {"IDPROMOCAO", Text, 1}, {"NRITEMCUPOM", Text, 5},
            {"VRACRCOMANDA", Number}, {"CDPRODIMPFIS", Text, 20}, {"CDCLASFISC", Text, 10},
            {"IDCHECK", Text, 1}, {"NRATRAPROD", Text, 3}, {"STOBSDIGITADA", Text, 2000},
            {"QTITEMREFIL", Number}, {"IDPRODREFIL", Text, 1}, {"CDCAMPPROMO", Text, 10},
            {"NRSEQPRODPAI", Text, 3}, {"IDPESAPROD", Text, 1}, {"IDPARAVIAGEM", Text, 1},
            {"IDORIGEMVENDA", Text, 7}, {"CDCUPOMDESCQUB", Text, 10},
            {"CDCAMPCOMPGANHE", Text, 10}, {"DTINIVGCAMPCG", Stamp},
            {"NRIDESTRANGEIRA", Text, 20}, {"IDOBSERVACAO", Text, 1}, {"NRSEQITCANC", Text, 3},
            {"NRCPFFID4ALL", Text, 20}, {"CDPROMOFID4ALL", Text, 50}, {"VRDESCCASH4ALL", Number},
            {"VRDESCPROMO4ALL", Number}, {"IDCOMANDAEXT", Text, 64}, {"IDENTRPLAT", Text, 1},
            {"IDPAGAMENTOCX", Text, 1}, {"IDIMPPRGRPROMO", Text, 1}, {"NRCPFFIDUDS", Text, 20},
            {"VRDESCCASHUDS", Number}, {"NRCPFINTEPROMO", Text, 20},
            {"IDPEDINTEPROMO", Text, 37}, {"NRSEQORIG", Text, 3}, {"NRTELCRM", Text, 15},
            {"DTHRABERMESA", Stamp}, {"NRTELGCOM", Text, 15}, {"CDGRUPROMOC", Text, 10},
            {"IDIMPPESAGEM", Text, 1}, {"DSCOMANDA", Text, 50}});
    // The index takes the name of its one field and is made the active index before the dataset is
    // first created.
    cdsItems.AddIndex(QStringLiteral("DTINCLUSAO"), QStringLiteral("DTINCLUSAO"));
    cdsItems.SetIndexName(QStringLiteral("DTINCLUSAO"));
    // Presentation is kept by field name, so it is set once on a dataset opened for the purpose.
    cdsItems.CreateDataSet();
    // The display label and the hidden CDCUPOMDESCQUB column are set while the dataset is open.
    cdsItems.FieldByName(QStringLiteral("CDLOJA")).SetDisplayLabel(QStringLiteral("Código"));
    cdsItems.FieldByName(QStringLiteral("CDCUPOMDESCQUB")).SetVisible(false);
    // Closed again, so the definitions and presentation stay set but the dataset starts closed,
    // with no rows.
    cdsItems.Close();
}

// Cancelled lines keep prices and quantities as text, as item cancellation writes them.
void SaleDatasets::defineCancelledItems()
{
    // The unit-price and tax columns are spelled VRUNITVENCLC, CDORDALIQIMPRIC and VRALIQIMPRIC,
    // as in cdsVendaCancelada and not as in cdsItems, so a copy by name from cdsItems leaves them
    // unset. NRCOMANDA and NRVENDAREST also sit in the reverse order.
    define(cdsItensCancelados,
           {{"CDPRODUTO", Text, 20}, {"NMPRODUTO", Text, 50}, {"VRPRECCOMVEN", Text, 20},
            {"QTPRODCOMVEN", Text, 20}, {"STPEDESC", Text, 20}, {"VRDESCCOMVEN", Text, 20},
            {"NRLUGARMESA", Text, 2}, {"DTINCLUSAO", Stamp}, {"STOBSPEDIDO", Text, 2000},
            {"stCdAliq", Text, 100}, {"NRSEQ", Text, 3}, {"CDARVPROD", Text, 20},
            {"CDLOJA", Text, 10}, {"NRMESA", Text, 20}, {"CDFILIAL", Text, 4},
            {"CDVENDEDOR", Text, 4}, {"CDOPERADOR", Text, 12}, {"CDLOJAIT", Text, 10},
            {"IDPRODIMPFIS", Text, 1}, {"NRCUPOMFIS", Text, 10}, {"DTABERCAIX", Stamp},
            {"NRCOMANDA", Text, 10}, {"NRVENDAREST", Text, 10}, {"VRTXSERVICO", Number},
            {"VRDESCOMANDA", Number}, {"CDSERVFILI", Text, 5}, {"NMCONSVEND", Text, 50},
            {"NRINSCRCONS", Text, 25}, {"VRUNITVENCLC", Number}, {"CDPRODPROMOCAO", Text, 20},
            {"NRCONTCUPOMFISC", Text, 10}, {"CDORDALIQIMPRIC", Text, 5},
            {"VRALIQIMPRIC", Number}, {"DSENDEVENDA", Text, 60}, {"NRSUBSERIEVND", Text, 50},
            {"NRORDEMVND", Text, 50}, {"NRSERIEVND", Text, 50}, {"VRACRCOMVEN", Number},
            {"DSOBSCANITE", Text, 100}, {"CDGRPOCORCANITE", Text, 2},
            {"CDSUPERVISOR", Text, 12}, {"CDPRODIMPFIS", Text, 20}, {"IDPRODPRODUZ", Text, 1},
            {"IDPRODREFIL", Text, 1}, {"NRSEQPRODPAI", Text, 3}, {"NRSEQITCANC", Text, 3}});
}

// Components of promotion combos and the observations of lines and components.
void SaleDatasets::defineCombos()
{
    // Beside cdsItPromoCombAux (in defineEntry), this takes CDPRODUTO and CDPRODVENDA at 10
    // characters rather than 20. It keeps NRSEQITEMADD as a whole number rather than text, and
    // holds the observation columns DSOBSPEDDIGEST and TXPRODCOMVENEST, and NRORDITEM, which the
    // auxiliary set lacks.
    define(cdsItPromoComb,
           {{"CDPRODUTO", Text, 10}, {"NMPRODUTO", Text, 50}, {"CDARVPROD", Text, 20},
            {"CDFILIAL", Text, 4}, {"NRSEQ", Text, 3}, {"CDGRUPROMOC", Text, 10},
            {"CDPRODVENDA", Text, 10}, {"VRUNVENDAEST", Number}, {"VRPRECOCLIE", Number},
            {"CDFAMILISALD", Text, 3}, {"IDPESAPROD", Text, 1}, {"SGUNIDADE", Text, 10},
            {"QTTARAPROD", Number}, {"VRACRESCIMO", Number}, {"VRDESCONTO", Number},
            {"QTPRODVEND", Number}, {"VRDESITVENDAEST", Number}, {"NRATRAPRODCOES", Text, 10},
            {"DSOBSPEDDIGEST", Text, 200}, {"TXPRODCOMVENEST", Text, 200},
            {"IDIMPGRPROMO", Text, 1}, {"NRSEQORIG", Text, 3}, {"NRSEQITCANC", Text, 3},
            {"NRORDITEM", Whole}, {"VRACRITVENDAEST", Number}, {"IDDESCCAMP", Text, 1},
            {"NRSEQITEMADD", Whole}});
    // The estimated observations add NRSEQORIG and NRSEQITCANC and place CDPRODOBS last, so the
    // two sets share column names but not positions.
    define(cdsObsItens, {{"NRSEQ", Text, 3}, {"CDPRODUTO", Text, 10}, {"CDGRPOCOR", Text, 2},
                         {"CDOCORR", Text, 2}, {"NRCOMANDA", Text, 10}, {"CDPRODOBS", Text, 10},
                         {"DSOCORR", Text, 40}});
    define(cdsObsItensEst, {{"NRSEQ", Text, 3}, {"CDPRODUTO", Text, 10}, {"CDGRPOCOR", Text, 2},
                            {"CDOCORR", Text, 2}, {"NRCOMANDA", Text, 10}, {"NRSEQORIG", Text, 3},
                            {"NRSEQITCANC", Text, 3}, {"DSOCORR", Text, 40},
                            {"CDPRODOBS", Text, 10}});
}

// The text lines of the receipt grid: DSITEM is shown, a row with STVALOR counts in the total.
void SaleDatasets::defineReceipt()
{
    // Every receipt column, value and quantity included, is text.
    define(cdsExtratoTemp, {{"DSITEM", Text, 200}, {"CDPROD", Text, 20}, {"NMPROD", Text, 50},
                            {"STVALOR", Text, 20}, {"STQTDE", Text, 20}, {"NRSEQ", Text, 10}});
}

// The rows handed to settlement, rebuilt from the lines by the sale-rows road: the sale, its
// tax summary and its cancelled lines.
void SaleDatasets::defineSettlementRows()
{
    // The sale rows: the shared head, then these. DTABERCAIX and NRSEQ sit here rather than in the
    // head, and NRMESA is four characters against twenty in cdsItems.
    define(cdsVenda, saleRowHead,
           {{"DTABERCAIX", Stamp},
            {"VRACRCOMANDA", Number}, {"CDFAMILISALD", Text, 3}, {"CDSERVFILI", Text, 5},
            {"NMCONSVEND", Text, 50}, {"NRINSCRCONS", Text, 20}, {"SGUNIDADE", Text, 10},
            {"NRSEQ", Text, 3}, {"VRUNITVENDCL", Number}, {"ACRESITEM", Number},
            {"CDPRODPROMOCAO", Text, 20}, {"NRCONTCUPOMFISC", Text, 10},
            {"CDORDALIQIMPR", Text, 5}, {"VRALIQIMPR", Number}, {"DSENDEVENDA", Text, 60},
            {"NRSUBSERIEVND", Text, 50}, {"NRORDEMVND", Text, 50}, {"NRSERIEVND", Text, 50},
            {"CDVENDEDORITEM", Text, 4}, {"VRREPIQUEVENDA", Number}, {"VRACRCOMVEN", Number},
            {"NRMESA", Text, 4}, {"CDCLIENTE", Text, 21}, {"CDCONSUMIDOR", Text, 21},
            {"CDPREFINTGCOLVEN", Text, 10}, {"NRPESMESAVEN", Whole}, {"DSOBSCANCUP", Text, 100},
            {"DSOBSDESC", Text, 100}, {"CDGRPOCORDESC", Text, 2}, {"CDPRODIMPFIS", Text, 20},
            {"TXPRODCOMVEN", Text, 2000}, {"CDCLASFISC", Text, 10}, {"NMCONSUMIDOR", Text, 50},
            {"CDEXCONSUMID", Text, 21}, {"DTCHECKINPH", Stamp}, {"DTCHECKOUTPH", Stamp},
            {"CDRESERVAPH", Text, 30}, {"CDNATPRODUTO", Text, 2}, {"NRATRAPROD", Text, 3},
            {"DSOBSPEDDIGITA", Text, 2000}, {"NRSEQPRODCOMIT", Text, 3}, {"QTPRODREFIL", Number},
            {"CDSUPERVISOR", Text, 12}, {"IDCRACHADIGTECL", Text, 1}, {"CDCAMPPROMO", Text, 10},
            {"DSOBSFINVEN", Text, 255}, {"NRCERVENDAREST", Text, 10},
            {"NRCOOVENDAREST", Text, 10}, {"IDORIGEMVENDA", Text, 7}, {"NRSEQPRODCOM", Text, 3},
            {"NRENDECONSCOMAN", Text, 10}, {"DSOBSCOMANDA", Text, 100},
            {"NRCOMANDAEXT", Text, 50}, {"DTHRAGENDADA", Stamp}, {"DSCUPOMPROMO", Text, 50},
            {"DSAREAATEND", Text, 500}, {"DTHRMESAFECH", Stamp}, {"IDCOBTXSERV", Text, 1},
            {"IDORIGPEDCMD", Text, 3}, {"CDCAIXACOLETOR", Text, 3}, {"CDGRPOCORDESCIT", Text, 2},
            {"DSOBSDESCIT", Text, 100}, {"CDSUPERVDESC", Text, 12}, {"CDCUPOMDESCQUB", Text, 10},
            {"CDCAMPCOMPGANHE", Text, 10}, {"DTINIVGCAMPCG", Stamp},
            {"NRIDESTRANGEIRA", Text, 20}, {"NRCPFFID4ALL", Text, 20},
            {"CDPROMOFID4ALL", Text, 50}, {"VRDESCCASH4ALL", Number}, {"VRDESCPROMO4ALL", Number},
            {"IDCOMANDAEXT", Text, 64}, {"IDENTRPLAT", Text, 1}, {"IDPAGAMENTOCX", Text, 1},
            {"NRREQEXTCMD", Text, 9}, {"DSEMAILENVCUPOM", Text, 50}, {"IDSITENVCUPOM", Text, 1},
            {"IDIMPPRGRPROMO", Text, 1}, {"IDOBSERVACAOAD", Text, 1},
            {"IDTIPOSALDOPROD", Text, 1}, {"NRCPFFIDUDS", Text, 20}, {"VRDESCCASHUDS", Number},
            {"NRCPFINTEPROMO", Text, 20}, {"IDPEDINTEPROMO", Text, 37}, {"NRTELCRM", Text, 15},
            {"VRDESCCRM", Number}, {"CDURLQRCODECONS", Text, 100}, {"NRTELGCOM", Text, 15},
            {"VRDESCGCOM", Number}, {"IDRESERVEGCOM", Text, 50}, {"IDCONSUMERGCOM", Text, 10},
            {"IDREQVALPRE", Text, 36}, {"NRCARVALPRE", Text, 100}, {"IDREQCOREBANC", Text, 36},
            {"IDCARTCOREBANC", Text, 36}, {"NRCPFCOREBANC", Text, 20}, {"VRRESGCOREBANC", Number},
            {"IDCUPOMVIMO", Text, 20}, {"IDBENEFVIMO", Text, 1}, {"NRTELVIMO", Text, 20},
            {"VRTOTVIMO", Number}, {"NRCPFFIXECRM", Text, 20}, {"VRRESGFIXECRM", Number},
            {"NRIDBONUSCRM", Text, 9}, {"NRNFCECRMBONUS", Text, 25}, {"CDGRUPROMOC", Text, 10},
            {"IDCARTCORECORP", Text, 36}, {"IDCARTCOREQUAL", Text, 36},
            {"VRRESGCORECORP", Number}, {"VRRESGCOREQUAL", Number}, {"CDGRPOCORVIMO", Text, 2},
            {"DSOBSVIMO", Text, 100}});
    // One row per tax: its code, rate, name, short name and total.
    define(cdsImpImposto,
           {{"CDIMPOSTO", Text, 2}, {"VRPEALIMPFIS", Number}, {"NMIMPOSTO", Text, 30},
            {"SGIMPOSTO", Text, 10}, {"VRTOTIMPOSTO", Number}});
    // The cancelled-sale rows: the shared head, then the cancellation columns. NRSEQ is five
    // characters here against three in cdsVenda, and NRINSCRCONS is 25 against 20.
    define(cdsVendaCancelada, saleRowHead,
           {{"CDSERVFILI", Text, 5},
            {"NMCONSVEND", Text, 50}, {"NRINSCRCONS", Text, 25}, {"VRUNITVENCLC", Number},
            {"CDPRODPROMOCAO", Text, 20}, {"NRCONTCUPOMFISC", Text, 10}, {"VRALIQIMPRIC", Number},
            {"CDORDALIQIMPRIC", Text, 5}, {"DSENDEVENDA", Text, 60}, {"NRSUBSERIEVND", Text, 50},
            {"NRORDEMVND", Text, 50}, {"NRSERIEVND", Text, 50}, {"NRSEQ", Text, 5},
            {"VRACRCOMANDA", Number}, {"VRACRCOMVEN", Number}, {"NRMESA", Text, 4},
            {"DTABERCAIX", Stamp}, {"STOBSPEDIDO", Text, 100}, {"DSOBSCANITE", Text, 100},
            {"CDGRPOCORCANITE", Text, 2}, {"CDSUPERVISOR", Text, 12}, {"CDPRODIMPFIS", Text, 20},
            {"IDPRODPRODUZ", Text, 1}, {"CDOPERCANC", Text, 12}});
    // Only the four columns the sale reads are defined here; defineSettlement appends the payment
    // columns afterwards.
    define(cdsMovCaixa, {{"VRMOVIVEND", Number}, {"IDTIPOMOVIVE", Text, 1},
                         {"CDIDCONSUMID", Text, 25}, {"NMCONSUMIDOR", Text, 50}});
    // The quantity QTPRODVEND is text here, while the price columns are numbers.
    define(cdsDevolucao,
           {{"CDFILIAL", Text, 4}, {"CDPRODUTO", Text, 10}, {"QTPRODVEND", Text, 10},
            {"NMPRODUTO", Text, 30}, {"CDLOJA", Text, 10}, {"DTABERCAIX", Stamp},
            {"VRPRECITEM", Number}, {"CDOPERADOR", Text, 20}, {"CDORDALIQIMPR", Text, 10},
            {"VRALIQIMPR", Number}, {"CDFAMILISALD", Text, 10}, {"CDPRODPROMOCAO", Text, 10},
            {"VRUNITVENDCL", Number}, {"VRUNITVEND", Number}, {"NRSERIEIMPVND", Text, 30}});
}

void SaleDatasets::defineServerAnswers()
{
    define(cdsConsumidorDLV, {{"NMCONSUMIDOR", Text, 60}});
    // The consumer's type and basic subsidy value come with the register, along with the
    // responsible person's CPF as a 14-character text.
    define(cdsCadConsumidor, {{"CDCLIENTE", Text, 15}, {"CDCONSUMIDOR", Text, 20},
                              {"NMCONSUMIDOR", Text, 60}, {"IDTPVENDACONS", Text, 1},
                              {"VRSUBSBASICO", Number}, {"NRCPFRESPCON", Text, 14}});
    // Each printer has a main and a backup port, with the backup's model kept apart.
    define(cdsImpBackup, {{"NRSEQIMPRLOJA", Text, 10}, {"DSENDPORTA", Text, 50},
                          {"DSENDPORTABK", Text, 50}, {"IDMODEIMPRESBK", Text, 2}});
    define(cdsObs, {{"CDGRPOCOR", Text, 2}, {"CDOCORR", Text, 2}, {"CDTIPRISCO", Text, 2},
                    {"DSOCORR", Text, 40}, {"CDPRODUTO", Text, 10}, {"IDCONTROLAOBS", Text, 1}});
    // The start and end hours are four-character texts, not stamps.
    define(cdsTipoSaldoProd, {{"IDTIPOSALDO", Text, 1}, {"IDBLOQPROD", Text, 1},
                              {"HRINICIAL", Text, 4}, {"HRFINAL", Text, 4}});
    // These are the fiscal columns checked for a product on an NFC-e; the PIS and COFINS rates are
    // numbers and the codes are short texts.
    define(cdsValidProdNFCe, {{"CDCLASFISC", Text, 10}, {"CDCFOPPFIS", Text, 10},
                              {"IDTPIMPOSFIS", Text, 1}, {"CDCSTICMS", Text, 3},
                              {"CDCSTPISCOF", Text, 3}, {"VRALIQPIS", Number},
                              {"VRALIQCOFINS", Number}, {"CDSITUCRT", Text, 1}});
    // Every rate of this rule is a number; its two codes are texts of three and six characters.
    define(cdsRegraFisPdv, {{"CDCSTIBSCBS", Text, 3}, {"CDCLATRIBIBSCBS", Text, 6},
                            {"VRALIQIBSUF", Number}, {"VRALIQIBSMUN", Number},
                            {"VRALIQCBS", Number}});
    // The campaign's start, DTINIVGCAMPCG, is a stamp, as it is in cdsItems and cdsVenda.
    define(cdsCampanha, {{"IDDIAUTIL", Text, 1}, {"CDCAMPCOMPGANHE", Text, 10},
                         {"DSCAMPCOMPGANHE", Text, 60}, {"QTCOMPGANHE", Number},
                         {"DTINIVGCAMPCG", Stamp}});
}

// The payment columns the settlement writes into cdsMovCaixa (the balance roads' row and the
// payment screen's rows), added after the columns the sale reads; and the always empty dataset.
void SaleDatasets::defineSettlement()
{
    // CDCLIENTE and CDCONSUMIDOR have 15 and 20 characters here against 21 in cdsVenda.
    const std::initializer_list<FieldSpec> payment{
        {"CDFILIAL", Text, 4},      {"DTHRINCMOV", Stamp},      {"CDTIPORECE", Text, 3},
        {"NMTIPORECE", Text, 40},   {"IDTIPORECE", Text, 2},    {"CDTIPOTROCO", Text, 3},
        {"NRORDTROCO", Text, 2},    {"CDCLIENTE", Text, 15},    {"CDCONSUMIDOR", Text, 20},
        {"CDCCUSCLIE", Text, 20},   {"DTMOVIMCAIXA", Stamp},    {"DSIMPFISCAL", Text, 40},
        {"CDBANCARTCR", Text, 10},  {"CDFPIMPFIS", Text, 2},    {"QTPARCRECEB", Text, 3},
        {"CDNSUHOSTTEF", Text, 50}, {"VRTROCO", Number},
        // The consumer debit's row: what it holds to the basic and extra balances of the
        // consumer's type, for the save to hold it to them again.
        {"VRDEBSALDBAS", Number},   {"VRDEBSALDEXT", Number}};
    // A name already present is skipped, so a second run adds nothing twice. It only works on
    // columns already defined, which is why this must follow defineSettlementRows.
    for (const FieldSpec &field : payment) {
        if (cdsMovCaixa.FieldDefs().IndexOf(QString::fromLatin1(field.name)) < 0)
            cdsMovCaixa.FieldDefs().Add(QString::fromLatin1(field.name), field.type, field.size);
    }
    // A single one-character column, so the dataset has a definition and can be opened though it
    // holds nothing.
    define(cdsVazio, {{"VAZIO", Text, 1}});
}

// The host's price function and promotion dialog, and the server's search list and prizes,
// bring their own fields when they fill these; the definitions are the columns the product
// entry reads, so that an unanswered call still leaves a dataset that opens empty.
void SaleDatasets::defineEntry()
{
    // Every amount the price function answers is a number; its three flags are one-character
    // texts.
    define(cdsRetornaPreco, {{"VRPRECO", Number}, {"VRDESCONTO", Number}, {"VRACRESCIMO", Number},
                             {"VRPRECOCLIE", Number}, {"VRPRECODIA", Number},
                             {"IDPRECVARIA", Text, 1}, {"IDPERCVALOR", Text, 1},
                             {"IDACREDESC", Text, 1}});
    // The search keeps the tare and the promotion validity dates as text, where cdsItPromoCombAux
    // holds its tare as a number.
    define(cdsPesqProd, {{"CDPRODUTO", Text, 20}, {"NMPRODUTO", Text, 50}, {"CDARVPROD", Text, 20},
                         {"CDFAMILISALD", Text, 20}, {"IDPESAPROD", Text, 1}, {"SGUNIDADE", Text, 5},
                         {"QTTARAPROD", Text, 20}, {"IDIMPPRODUTO", Text, 1},
                         {"IDTIPOCOMPPROD", Text, 1}, {"DTINIVGPROMOC", Text, 20},
                         {"DTFINVGPROMOC", Text, 20}});
    // The auxiliary combo rows: the observation texts run to 2000 characters, and NRSEQITEMADD is
    // a three-character text.
    define(cdsItPromoCombAux,
           {{"CDPRODUTO", Text, 20}, {"NMPRODUTO", Text, 50}, {"CDARVPROD", Text, 20},
            {"CDFILIAL", Text, 4}, {"NRSEQ", Text, 3}, {"CDGRUPROMOC", Text, 10},
            {"CDPRODVENDA", Text, 20}, {"VRUNVENDAEST", Number}, {"VRPRECOCLIE", Number},
            {"CDFAMILISALD", Text, 5}, {"IDPESAPROD", Text, 1}, {"SGUNIDADE", Text, 5},
            {"QTTARAPROD", Number}, {"VRACRESCIMO", Number}, {"VRDESCONTO", Number},
            {"QTPRODVEND", Number}, {"VRDESITVENDAEST", Number}, {"STOBSPEDIDO", Text, 2000},
            {"STOBSDIGITADA", Text, 2000}, {"IDIMPGRPROMO", Text, 1}, {"NRSEQITCANC", Text, 3},
            {"VRACRITVENDAEST", Number}, {"IDDESCCAMP", Text, 1}, {"NRSEQITEMADD", Text, 3},
            {"CDCAMPPROMO", Text, 10}});
    define(cdsBrindeCamp, {{"CDPRODUTO", Text, 20}, {"NMPRODUTO", Text, 50}});
    // Prizes carry a quantity, and their combo components and observations are keyed by NRSEQ.
    define(cdsPremio, {{"CDPRODUTO", Text, 20}, {"NMPRODUTO", Text, 50}, {"QTPRODVEND", Number}});
    define(cdsPremioComb, {{"CDPRODUTO", Text, 20}, {"NRSEQ", Text, 3}});
    // CDOCORR is four characters here against two in cdsObs and the observation sets.
    define(cdsPremioObs, {{"CDOCORR", Text, 4}, {"NRSEQ", Text, 3}});
}

// One row per production ticket of the last order, in the columns the host's print service
// reads; created empty by each order.
void SaleDatasets::defineTickets()
{
    // Each ticket row carries its primary, second and pull printer outputs with backup ports, and
    // NRSEQITEM is a whole number while the other sequence columns are text.
    define(cdsImprimePedido,
           {{"NRCOMANDA", Text, 10}, {"NRMESA", Text, 4}, {"CDVENDEDOR", Text, 4},
            {"NMVENDEDOR", Text, 50}, {"QTPRODCOMVEN", Number}, {"CDARVPROD", Text, 20},
            {"NMPRODUTO", Text, 50}, {"IDCOMANDA", Text, 1}, {"DSOBSERVACAO", Text, 2000},
            {"CDPORIMPPROD", Text, 15}, {"SENHACUPOM", Text, 6}, {"NRSEQPRODCOM", Text, 3},
            {"DSCOMANDA", Text, 50}, {"CDPRODPROMOCAO", Text, 10}, {"IDPROMOCAO", Text, 1},
            {"NRSEQ", Text, 3}, {"IDIMPRODUVEZ", Text, 1}, {"VRPRECCOMVEN", Number},
            {"NMCONSVEND", Text, 50}, {"VRDESCCOMVEN", Number}, {"CDPRODUTO", Text, 15},
            {"IDMODEIMPRES", Text, 2}, {"MODELOPUXA", Text, 2}, {"PORTAPUXA", Text, 15},
            {"NRLUGARMESA", Text, 4}, {"NOMEPRODPAI", Text, 50}, {"CDPORIMPPROD2", Text, 15},
            {"IDMODEIMPRES2", Text, 2}, {"NRSEQITEM", Whole}, {"DSOBSPRODPAI", Text, 2000},
            {"IDORIGEMVENDA", Text, 7}, {"DSENDPORTA", Text, 50}, {"DSENDPORTA2", Text, 50},
            {"DSENDPORTAPUXA", Text, 50}, {"NRSEQPRODPAI", Text, 3}, {"IDOBSERVACAO", Text, 1},
            {"CDPORIMPPRODBKP", Text, 15}, {"CDPORIMPPROD2BKP", Text, 15},
            {"PORTAPUXABKP", Text, 15}, {"MODELOPUXABKP", Text, 2}, {"CDOPERADOR", Text, 12},
            {"NMOPERADOR", Text, 50}, {"QTPRODCOMBO", Number}});
}

// The record handed with every non-fiscal print. Its names, mixed case included, are what
// the printing services read.
void SaleDatasets::definePrintParameters()
{
    // BOIMPREDZEPSON is the only Boolean column defined in this file. QRCODENFCe runs to 8000
    // characters, and every flag and count column is text.
    define(cdsParamImpCupNF,
           {{"CDIDCONSUMID", Text, 25}, {"NMCONSUMIDOR", Text, 50}, {"NRSEQVENDA", Text, 50},
            {"NRNAOFISCAL", Text, 20}, {"BOIMPREDZEPSON", FieldType::Boolean},
            {"VENDAREALIZADA", Text, 2}, {"TOTALPAGO", Number}, {"DOVALACR", Number},
            {"DSCOMANDA", Text, 20}, {"VRCOUVERT", Number}, {"VRCONSUMACA", Number},
            {"VRTXSERVICO", Number}, {"CDPRODCOUVER", Text, 10}, {"CDPRODCONSUM", Text, 10},
            {"stIdTipoImpNF1", Text, 5}, {"stIdTipoImpNF2", Text, 5}, {"stCdPortImpNF1", Text, 15},
            {"stCdPortImpNF2", Text, 15}, {"stIdVendImpNF1", Text, 5}, {"stIdVendImpNF2", Text, 5},
            {"STIDPAISINTEGRA", Text, 2}, {"stRedZLeituraX", Text, 1}, {"stImpFechaCaixa", Text, 1},
            {"stImpRelProduto", Text, 1}, {"stImpRedZLeituX", Text, 1}, {"stNrSerieECF", Text, 50},
            {"DTABERTURACAIXA", Stamp}, {"stRelProdutoDia", Text, 1}, {"NRMESA", Text, 4},
            {"BUSCANRPESSOAS", Text, 1}, {"NRPESMESAALT", Text, 5}, {"NMVENDEDOR", Text, 50},
            {"AGRUPADO", Text, 1}, {"COBRATAXA_FECHAMENTO", Text, 1},
            {"COBRACOUVER_FECHAMENTO", Text, 1}, {"COBRACONSUMACAO_FECHAMENTO", Text, 1},
            {"NRPESSOAS", Text, 5}, {"CDCLIENTE", Text, 21}, {"TIPOCONTA", Text, 50},
            {"VRBASECONSUM", Number}, {"STIMPPOSOBS", Text, 1}, {"TIPOVENDA", Text, 1},
            {"IDIMPCOMPCUPVEN", Text, 1}, {"SENHACUPOM", Text, 6}, {"IDAMBTRABNFCE", Text, 1},
            {"DATAEMISSNFCE", Text, 30}, {"QRCODENFCe", Text, 8000}, {"CHAVEACESSONFCe", Text, 55},
            {"stIdTipoImpNF3", Text, 5}, {"stCdPortImpNF3", Text, 15}, {"stIdVendImpNF3", Text, 5},
            {"STIBPT", Text, 10}, {"STIBPTES", Text, 10}, {"PROTAUTNFCE", Text, 30},
            {"NRSERIESAT", Text, 50}, {"STNRNOTAFISCALCE", Text, 10}, {"STDIRSAT", Text, 100},
            {"VRSALDOFINALCREDCONS", Text, 100}, {"VRTOTCONSUMODIA", Number},
            {"IDRETBALLOJA", Text, 1}});
}

// The card roads fill the last transaction from their own packet; these columns only let an
// untouched dataset open empty for the card receipt.
void SaleDatasets::defineCardReceipt()
{
    // Only four columns: the host NSU, card bank, amount and receipt type name, in the spellings
    // cdsMovCaixa uses.
    define(cdsUltTef, {{"CDNSUHOSTTEF", Text, 50}, {"CDBANCARTCR", Text, 10},
                       {"VRMOVIVEND", Number}, {"NMTIPORECE", Text, 40}});
}

void SaleDatasets::definePartners()
{
    // Nearly every column of this partner's answer, the points balance included, is a text of 50
    // or 500 characters; only VRRESGATE is a number.
    define(cdsConsClubPetro, {{"COD_CLIENTE", Text, 50}, {"CARTAO", Text, 50}, {"TELCELULAR", Text, 50},
                              {"SALDOPONTOS", Text, 50}, {"CPF_ATIVO", Text, 10}, {"CDCONSRESGSALDO", Text, 50},
                              {"VRRESGATE", Number}, {"SENHARESGATE", Text, 500}, {"GRUPOCONS", Text, 500}});
    // Unlike the other datasets in this file, this one is created, and so left open, during
    // construction; cdsPromocao after it stays closed.
    cdsConsClubPetro.CreateDataSet();
    define(cdsPromocao, {{"CDPROMOCAO", Text, 50}, {"DSPROMOCAO", Text, 50}, {"DTVALPROMO", Stamp},
                         {"DSTIPPROMO", Text, 50}, {"VRPROMOCAO", Number}});
}
