/*
 * Builds the movement row and translates its enumerations to the codes stored as text. The
 * constructor creates the fields through the helpers of the table layer, naming the column of
 * each, and keeps the results in the header's pointers. The three conversion functions are
 * independent of any row: they pass their table and value to Codigo, which does the bounds check
 * for all of them. A caller converts an enumeration first and then gives the text to the field.
 */
#include "entities/dto_movimentacao.h"

namespace dto_movimentacao {

namespace {
// Each table is indexed by the enumeration's ordinal, so its order must follow the enum in the
// header. TTipoNota::NFVC is 8 and finds "NVC"; a code inserted before it in only one of the two
// places would shift every later one.
constexpr std::array<std::string_view, 3> kModoMov{"-", "E", "S"};
constexpr std::array<std::string_view, 5> kSituacaoMov{"M", "A", "E", "C", "R"};
constexpr std::array<std::string_view, 15> kTipoNota{"-",   "AJU", "AVA", "CF",  "CMP", "CNF", "NF1", "NFe",
                                                     "NVC", "SUC", "TRA", "VB",  "PRO", "NFCe", "CFe"};

template <size_t N, class E>
std::string_view Codigo(const std::array<std::string_view, N>& codigos, E value) {
  // A negative value becomes a very large size_t, so this one comparison rejects both ends.
  // Rasurada is 4 and gives "R"; 5 gives an empty view. The views point to string literals and
  // stay valid for the whole run.
  const auto i = static_cast<size_t>(value);
  return i < N ? codigos[i] : std::string_view();
}
}  // namespace

std::string_view ModoMovToStr(TModoMov value) { return Codigo(kModoMov, value); }
std::string_view SituacaoMovToStr(TSituacaoMov value) { return Codigo(kSituacaoMov, value); }
std::string_view TipoNotaToStr(TTipoNota value) { return Codigo(kTipoNota, value); }

// Sets each pointer of the header once, in the order of declaration, which makes a forgotten field
// easy to spot. The texts are database names and must keep their spelling, "emial" and
// "valAcrecimo" included, because the older movement layer uses the same columns.
TMovimentacaoDto::TMovimentacaoDto() {
  // The only field marked AutoInc, which sets the row's key apart from the other ids.
  IdMovimentacao = Inteiro64("idMovimentacao", "ID", TKeyField::AutoInc);
  IdVenda = Inteiro64("idVenda");
  IdSolicitacao = Inteiro64("idSolicitacao");
  UuId = Texto("uuId");
  NumFabricacao = Texto("numFabricacao");
  // "M" is the code of TSituacaoMov::Montando in kSituacaoMov; the two have to change together.
  StMov = Texto("stMov", "Situação", TKeyField::Normal, "M", 3);
  TpNota = Texto("tpNota");
  ModoMov = Texto("modoMov");
  DtMovimentacao = Data("dtMovimentacao", "Dt. Movim.");
  HrMovimentacao = Hora("hrMovimentacao");
  TpEmissao = Texto("tpEmissao");
  DtEmissao = Data("dtEmissao");
  HrEmissao = Hora("hrEmissao");
  NumNF = Inteiro("numNF");
  Iest = Texto("iest");
  IdPessoa = Inteiro("idPessoa");
  CpfCnpj = Texto("cpfCnpj");
  RgIe = Texto("rgIe");
  NomePessoa = Texto("nomePessoa");
  Codcidade = Texto("codcidade");
  CodPais = Texto("codPais");
  Uf = Texto("uf");
  Cidade = Texto("cidade");
  Bairro = Texto("bairro");
  Logradouro = Texto("logradouro");
  Numero = Texto("numero");
  Complemento = Texto("complemento");
  Cep = Texto("cep");
  Telefone = Texto("telefone");
  Emial = Texto("emial");
  TotalBruto = Valor("totalBruto");
  ValAcrecimo = Valor("valAcrecimo");
  ValDesconto = Valor("valDesconto");
  ValOutrasDespesas = Valor("valOutrasDespesas");
  ValFrete = Valor("valFrete");
  ValSeguro = Valor("valSeguro");
  BcICMS = Valor("bcICMS");
  ValICMS = Valor("valICMS");
  SomaICMSST = Texto("somaICMSST");
  BcICMSST = Valor("bcICMSST");
  ValICMSST = Valor("valICMSST");
  ValPIS = Valor("valPIS");
  ValCOFINS = Valor("valCOFINS");
  ValIPI = Valor("valIPI");
  ValII = Valor("valII");
  TotalLiquido = Valor("totalLiquido");
  IdNatOp = Inteiro("idNatOp");
  IdAidf = Inteiro("idAidf");
  Especie = Texto("especie");
  Serie = Texto("serie");
  Aidf = Texto("aidf");
  DocProprio = Texto("docProprio");
  ChaveNFe = Texto("chaveNFe");
  MotivoCancelamento = Texto("motivoCancelamento");
  IdTransportador = Inteiro("idTransportador");
  ModFrete = Inteiro("modFrete");
  QtdeVolumes = Inteiro("qtdeVolumes");
  EspecieVolumes = Texto("especieVolumes");
  MarcaVolumes = Texto("marcaVolumes");
  NumeracaoVolumes = Texto("numeracaoVolumes");
  PesoL = Valor("pesoL");
  PesoB = Valor("pesoB");
  InfAdFisco = Texto("infAdFisco");
  InfCpl = Texto("infCpl");
  EnderecoTransp = Texto("enderecoTransp");
  CidadeTransp = Texto("cidadeTransp");
  UfTransp = Texto("ufTransp");
  FinNFe = Inteiro("finNFe");
  PlacaVeicTransp = Texto("placaVeicTransp");
  UfVeicTrans = Texto("ufVeicTrans");
  RNTC = Texto("rNTC");
  IdOperador = Inteiro("idOperador");
  NomeOperador = Texto("NomeOperador", "Responsável", TKeyField::ForeignField, "", 30);
  NumCCe = Inteiro("numCCe");
  TextoCCe = Texto("textoCCe");
  NDI = Texto("nDI");
  DDI = Data("dDI");
  XLocDesemb = Texto("xLocDesemb");
  UFDesemb = Texto("uFDesemb");
  DDesemb = Data("dDesemb");
  TpViaTransp = Texto("tpViaTransp");
  VAFRMM = Valor("vAFRMM");
  TpIntermedio = Texto("tpIntermedio");
}

}  // namespace dto_movimentacao
