/*
 * Turns one stored movement into an NF-e or NFC-e note and writes it as an XML file. Four queries
 * on the same movement id supply the header, items, accounts and referenced documents. A shared
 * build state carries them, with the note, through the filling steps. Identification, issuer and
 * buyer come before the items, because item taxes depend on the destination, the buyer's tax
 * indicator and both states. The XML is then generated and saved under a name taken from its key.
 * The small column readers and code converters at the top serve the filling steps, and any
 * exception they raise ends the build.
 */
#include "emission/builder/raiz_xml.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/empresa.h"
#include "base/file_routines.h"
#include "base/text_routines.h"
#include "base/validation.h"
#include "database/connection_factory.h"
#include "database/sql_helpers.h"
#include "dfe/dfe_util.h"
#include "emission/builder/raiz_xml_construcao.h"
#include "emission/partilha_icms.h"
#include "nfe/sefaz/dazo_nfe.h"
#include "nfe/sefaz/notas_fiscais.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"

using namespace nfe;
using namespace raizxml;

namespace raizxml {

std::string Texto(const db::TQuery& q, const char* campo) {
  const Variant& v = q.FieldByName(campo);
  return v.IsNull() ? std::string() : v.AsString();
}

Currency Valor(const db::TQuery& q, const char* campo) {
  const Variant& v = q.FieldByName(campo);
  return v.IsNull() ? Currency() : v.AsCurrency();
}

TDateTime DataHora(const db::TQuery& q, const char* campo) {
  const Variant& v = q.FieldByName(campo);
  return v.IsNull() ? 0 : v.AsDateTime();
}

// Relies on the strict parser, so text such as "12,5" or "" gives the default rather than a
// partial number. The empty label does not matter, as the message is discarded here.
int64_t InteiroOu(const std::string& texto, int64_t padrao) {
  try {
    return TRaizXML::ConverterInteiro(texto, "");
  } catch (const Exception&) {
    return padrao;
  }
}

// Changes ASCII letters alone; bytes of accented characters pass through unchanged, whatever the
// locale.
std::string Maiusculas(std::string_view texto) {
  std::string r(texto);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

// Exact comparison: case and surrounding spaces count.
bool NaLista(const std::string& texto, std::initializer_list<const char*> lista) {
  for (const char* c : lista)
    if (texto == c) return true;
  return false;
}

// Callers cast the position to an enum, so the order of each list must follow the enum's order.
// With {"1", "2", "3", "0"}, the code "0" gives 3; sorting or inserting entries would silently
// change the result.
int PosicaoCodigo(const std::string& codigo, std::initializer_list<const char*> lista, const std::string& label) {
  int i = 0;
  for (const char* c : lista) {
    if (codigo == c) return i;
    ++i;
  }
  throw Exception(" " + label + " inválido");
}

}  // namespace raizxml

namespace {

// The buyer's columns of the movement, as the share of a sale to another state's consumer reads them.
partilha::TDestinatario Destinatario(const db::TQuery& M, bool nfce) {
  // The values are matched by position, so their order must be that of the fields of
  // TDestinatario. Null columns arrive as "" or 0.
  return {nfce, Texto(M, "uf"), Texto(M, "codCidade"), Texto(M, "rgIe"), Texto(M, "cpfCnpj"), Valor(M, "valICMSST")};
}

// The default is also returned when the setting comes back null. A setting stored as empty text is
// not null and is returned as it is.
std::string Config(db::TConnection& conn, const char* grupo, const char* chave, const std::string& padrao) {
  const Variant v = GetConfig(grupo, chave, Variant(padrao), conn);
  return v.IsNull() ? padrao : v.AsString();
}

// Left joins keep the movement row even when it has no carrier, country, operation or AIDF. The
// model is derived from especie: 1 for NFCE in either case, 0 for anything else, null included.
const char* const kSqlMovimentacao =
    "SELECT CASE UPPER(mo.especie) WHEN 'NFE' THEN 0 WHEN 'NFCE' THEN 1 ELSE 0 END AS modelo, mo.*, a.aidf, "
    "pa.pais, n.descricao AS natOp, t.razaoSocial AS transportador, t.cpfCnpj AS cpfCnpjTransp, "
    "t.rgIe AS rgIeTransp "
    "FROM movimentacao mo "
    "LEFT JOIN pessoas t ON t.idPessoa = mo.IdTransportador "
    "LEFT JOIN paises pa ON pa.codPais = mo.codPais "
    "LEFT JOIN nat_op n ON n.idNatOp = mo.idNatOp "
    "LEFT JOIN aidfs a ON a.idAidf = mo.idAidf "
    "WHERE mo.idMovimentacao = :mov ORDER BY mo.idMovimentacao";

// The order by idItem decides the item numbers of the note. The product's gas percentages get prod
// names because the item row has columns of the same name, and the build chooses between the two
// by model.
const char* const kSqlItens =
    "SELECT i.*, p.nome, p.un, p.ncm, p.cest, p.codBarras, p.comb_pGLP AS prodpGLP, p.comb_pGNn AS prodpGNn, "
    "p.comb_pGNi AS prodpGNi, p.pesoLiquido AS prodPesoLiquido, n.pNacional, n.pEstadual, n.pMunicipal, s.produto "
    "FROM itens i "
    "LEFT JOIN produtos p ON p.idProduto = i.idProduto "
    "LEFT JOIN ncm n ON n.codNcm = p.ncm "
    "LEFT JOIN simp s ON s.comb_cProdANP = i.comb_cProdANP "
    "WHERE i.idMovimentacao = :mov ORDER BY i.idMovimentacao, i.idItem";

// An NFC-e groups its accounts by payment means and card transaction, an NF-e keeps each instalment.
std::string SqlContas(bool nfce) {
  // AVista is 0 when the account was paid in full on the day it was posted, else 1. COALESCE on
  // historico matters: LOCATE on a null would give null and the row would drop out instead of
  // being kept. A missing payment means counts as 1.
  std::string sql =
      "SELECT c.idConta, c.dtVencimento, SUM(c.valor) AS valor, "
      "CASE WHEN c.status = 'P' AND c.valBaixa = c.valor AND DATE(c.dtBaixa) = DATE(c.dtLancamento) THEN 0 "
      "ELSE 1 END AS AVista, COALESCE(t.tPag, 1) AS tPag, c.TipoIntegracao, c.CNPJRedeAdquirente, "
      "c.CodigoBandeira, c.NumeroAutorizacaoRede "
      "FROM contas c LEFT JOIN tipo_pg t ON t.codTipoPg = c.codTipoPg "
      "WHERE c.tpOrigem = 'MOV' AND c.idOrigem = :mov AND LOCATE('RST:', COALESCE(c.historico, '')) = 0 "
      "AND c.tipo = :tipo ";
  sql += nfce ? "GROUP BY c.codTipoPg, c.NumeroControle " : "GROUP BY c.idConta ";
  sql += "ORDER BY c.idConta";
  return sql;
}

const char* const kSqlReferenciadas =
    "SELECT tipo, refNFe, cUF, dtEmissao, CNPJ, modelo, serie, nNF, nECF, nCOO FROM notas_referenciadas "
    "WHERE idMovimentacao = :mov ORDER BY idNotasReferenciadas";

}  // namespace

// Trims, allows one leading sign and then demands digits to the end, since strtoll alone would
// accept "12abc" as 12. A lone sign has no digit and is refused.
int64_t TRaizXML::ConverterInteiro(const std::string& texto, const std::string& label) {
  const std::string t = Trim(texto);
  size_t i = 0;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
  bool digitos = i < t.size();
  for (size_t k = i; k < t.size(); ++k)
    if (t[k] < '0' || t[k] > '9') digitos = false;
  if (digitos) {
    // strtoll reports overflow through errno but does not reset it on success, so an old value
    // would make a good number fail. A number beyond 64 bits leaves ERANGE here and falls to the
    // exception.
    errno = 0;
    char* fim = nullptr;
    const long long n = std::strtoll(t.c_str(), &fim, 10);
    if (errno == 0) return n;
  }
  throw Exception(" " + label + " inválido");
}

// A component passed in keeps its own settings and its owner. One created here is held by
// fProprio, while fDAZoNFe points to whichever is in use, so the other methods need not tell them
// apart.
TRaizXML::TRaizXML(db::TConnection& aConector, TDAZoNFe* aDAZoNFe) : fDAZoNFe(aDAZoNFe), FConector(aConector) {
  if (fDAZoNFe != nullptr) return;
  fProprio = std::make_unique<TDAZoNFe>();
  fDAZoNFe = fProprio.get();
  TConfiguracoesNFe& cfg = fDAZoNFe->Configuracoes();
  cfg.Arquivos().Salvar = false;
  cfg.Arquivos().EmissaoPathNFe = false;
  cfg.Arquivos().SalvarEvento = false;
  cfg.Arquivos().SetPathSchemas(Config(FConector, "NFe", "pastaSchemas", ""));
  cfg.Geral().SetFormatoAlerta("TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.");
  // The setting counts from 1 and the enum from one less, so "1" becomes 0. A value outside the
  // enum's range leaves the component's default.
  const int64_t forma = InteiroOu(Config(FConector, "InfoGeral", "tpEmissao", "1"), 1) - 1;
  if (forma >= teNormal && forma <= teOffLine) cfg.Geral().FormaEmissao = static_cast<TfscTipoEmissao>(forma);
  cfg.Geral().SetModeloDF(moNFe);
  // Here 0 selects layout 3.10 and 1 selects 4.00. Text that is no integer becomes -1, matches
  // neither and leaves the default layout.
  const int64_t versao = InteiroOu(Config(FConector, "NFe", "VersaoNFe", "1"), -1);
  if (versao == 0) cfg.Geral().VersaoDF = ve310;
  if (versao == 1) cfg.Geral().VersaoDF = ve400;
  cfg.Geral().Salvar = false;
  cfg.Geral().ExibirErroSchema = true;
  cfg.Geral().RetirarAcentos = true;
  cfg.WebServices().SetUF(DadosEmpresa.UF);
  cfg.WebServices().Ambiente = DadosEmpresa.Ambiente == 1 ? taProducao : taHomologacao;
  cfg.WebServices().Visualizar = false;
  cfg.WebServices().Salvar = false;
}

TRaizXML::TRaizXML(TDAZoNFe* aDAZoNFe) : TRaizXML(TConnectionFactory::GetInstance(), aDAZoNFe) {}

TRaizXML::~TRaizXML() { ApagarArquivo(); }

std::string TRaizXML::ChaveNfe() const {
  TNotasFiscais& notas = fDAZoNFe->NotasFiscais();
  return notas.Count() > 0 ? notas.Items(0).NumID() : std::string();
}

TReturnString TRaizXML::Validar() {
  TReturnString r;
  r.Clear();
  std::string erros;
  const bool ok = fDAZoNFe->NotasFiscais().ValidarRegrasdeNegocios(erros);
  r.HasError = !ok;
  if (!ok) r.Value = erros;
  return r;
}

// If the failure comes after Construir has dropped the earlier file, FileName() is empty; if one
// of the first checks fails, the earlier note and file are still in place.
bool TRaizXML::Salvar() {
  try {
    Construir();
    return true;
  } catch (const std::exception& e) {
    throw Exception("TRaizXML.Salvar\r" + std::string(e.what()));
  }
}

// Runs the queries and the checks before it touches the component, then clears it and fills a
// single new note. The order of the steps is part of the contract: later ones read fields that
// earlier ones set.
void TRaizXML::Construir() {
  if (FMov <= 0) throw Exception("Informe a ID da movimentação.");
  db::TQuery M(FConector, kSqlMovimentacao);
  M.ParamByName("mov") = Variant(FMov);
  M.Open();
  // A movement that does not exist gives no row, so the empty text makes the conversion fail with
  // " Modelo inválido" before any other column is read.
  const int64_t modelo = ConverterInteiro(M.Eof() ? std::string() : Texto(M, "modelo"), "Modelo");

  db::TQuery I(FConector, kSqlItens);
  I.ParamByName("mov") = Variant(FMov);
  I.Open();
  db::TQuery C(FConector, SqlContas(modelo == 1));
  C.ParamByName("mov") = Variant(FMov);
  // A movement of mode "S" takes accounts of type "C"; every other mode takes type "D".
  C.ParamByName("tipo") = Variant(std::string(Texto(M, "modoMov") == "S" ? "C" : "D"));
  C.Open();
  db::TQuery R(FConector, kSqlReferenciadas);
  R.ParamByName("mov") = Variant(FMov);
  R.Open();

  // The buyer's name is required for an NF-e; an NFC-e may go without it.
  if (modelo == 0 && M.FieldByName("nomePessoa").IsNull()) throw Exception("Informe o destinatário/Remetente.");
  if (M.FieldByName("idAidf").IsNull()) throw Exception("Informe o AIDF.");
  if (DadosEmpresa.CodCidade.empty()) throw Exception("Informe a cidade do emitente.");

  // A new build leaves no file of an earlier one behind.
  ApagarArquivo();
  TNotasFiscais& notas = fDAZoNFe->NotasFiscais();
  notas.Clear();
  // The build state holds references to these local queries and to the note inside the component,
  // so it must not outlive this call. The item number and tax sums start from zero on each build.
  TConstrucao b{M, I, C, R, notas.Add().NFe(), modelo == 1, 0, Currency(), Currency(), Currency()};

  PreencherIde(b);
  PreencherEmit(b);
  PreencherDest(b);
  // Each pass handles the current row of I. These calls must follow Ide, Emit and Dest, whose
  // values decide the approximate taxes and the interstate share.
  for (; !I.Eof(); I.Next()) PreencherItem(b);
  PreencherTotais(b);
  PreencherTransporte(b);
  PreencherContas(b);
  PreencherAdicionais(b);

  notas.GerarNFe();
  GravarArquivo();
}

// Besides the identification, this runs the referenced documents query to its end. It tests the
// accounts query for rows without moving it, so PreencherContas still finds it at the first row.
void TRaizXML::PreencherIde(TConstrucao& b) {
  TIde& ide = b.NFe.Ide;
  const db::TQuery& M = b.M;
  // A municipality code begins with the two digits of its state: 3550308 gives 35.
  ide.cUF = static_cast<int>(ConverterInteiro(Esquerda(DadosEmpresa.CodCidade, 2), "Código da cidade do emitente"));

  // The stored key keeps its numeric code in the month it was made, so a rebuild gives the same key; otherwise
  // the code is drawn at random, never a forbidden one.
  const int nNF = static_cast<int>(ConverterInteiro(Texto(M, "numNF"), "Número NF"));
  const std::string chave = Texto(M, "chaveNFe");
  const TDateTime dtEmissao = DataHora(M, "dtEmissao");
  char mes[3];
  std::snprintf(mes, sizeof mes, "%02d", DecodeDate(dtEmissao).month);
  int codigo = 0;
  // In the 44-digit key the month stands at offset 4, after state and year, and the numeric code
  // takes the eight digits at offset 35, just before the check digit. A code that reads as 0
  // counts as absent and a new one is made.
  if (chave.size() == 44 && chave.substr(4, 2) == mes)
    codigo = static_cast<int>(InteiroOu(chave.substr(35, 8), 0));
  ide.cNF = codigo != 0 ? codigo : GerarCodigoNumerico(nNF);

  ide.natOp = Texto(M, "natOp");
  ide.serie = static_cast<int>(ConverterInteiro(Texto(M, "serie"), "Série"));
  ide.nNF = nNF;
  // Date and time are stored in separate columns, so the day comes from one and the hour from the
  // other.
  ide.dEmi = DateOf(dtEmissao) + TimeOf(DataHora(M, "hrEmissao"));
  ide.dSaiEnt = DateOf(DataHora(M, "dtMovimentacao")) + TimeOf(DataHora(M, "hrMovimentacao"));
  ide.hSaiEnt = ide.dSaiEnt;
  // The accounts are tested here while their query is still on its first row. No accounts means
  // cash, any account means instalments.
  if (fDAZoNFe->Configuracoes().Geral().VersaoDF == ve310) ide.indPag = b.C.Eof() ? ipVista : ipPrazo;
  ide.tpNF = Texto(M, "modoMov") == "E" ? tnEntrada : tnSaida;
  const partilha::TDestinatario destinatario = Destinatario(M, b.NFCe);
  // An NFC-e is internal by rule. Otherwise equal state digits mean internal: 3550308 and 3509502
  // both start with 35. For the rest, partilha separates another state from abroad.
  if (b.NFCe || Esquerda(Texto(M, "codCidade"), 2) == Esquerda(DadosEmpresa.CodCidade, 2))
    ide.idDest = doInterna;
  else
    ide.idDest = partilha::Interestadual(destinatario) ? doInterestadual : doExterior;
  ide.cMunFG = static_cast<int>(ConverterInteiro(DadosEmpresa.CodCidade, "Código da cidade do emitente"));
  ide.tpImp = b.NFCe ? tiNFCe : tiRetrato;
  // Stored codes start at 1 and the enum one lower. The range is checked before the cast, because
  // a cast alone would accept a value the enum does not have.
  const int64_t tpEmis = ConverterInteiro(Texto(M, "tpEmissao"), "Tipo de emissão") - 1;
  if (tpEmis < teNormal || tpEmis > teOffLine) throw Exception(" Tipo de emissão inválido");
  ide.tpEmis = static_cast<TfscTipoEmissao>(tpEmis);
  const int64_t finNFe = ConverterInteiro(Texto(M, "finNFe"), "Finalidade") - 1;
  if (finNFe < fnNormal || finNFe > fnDevolucao) throw Exception(" Finalidade inválido");
  ide.finNFe = static_cast<TfscFinalidadeNFe>(finNFe);

  ide.indFinal = partilha::ConsumidorFinal(destinatario) ? cfConsumidorFinal : cfNao;
  ide.indPres = b.NFCe ? pcPresencial : pcNao;
  ide.procEmi = peAplicativoContribuinte;
  ide.verProc = GetFileVersion(ApplicationFile());
  // Entry time and reason belong to contingency emission alone. Without a stored time the moment
  // of the build is used.
  if (ide.tpEmis != teNormal) {
    const std::string dh = Config(FConector, "InfoGeral", "dhEntradaContingencia", "");
    ide.dhCont = dh.empty() ? Now() : TextoParaDataHora("dd/mm/yyyy hh:nn:ss", dh);
    ide.xJust = Config(FConector, "InfoGeral", "motivoContingencia", "SEFAZ indisponível");
  }

  for (db::TQuery& R = b.R; !R.Eof(); R.Next()) {
    TNFrefCollectionItem& ref = *ide.NFref.New();
    const std::string tipo = Texto(R, "tipo");
    // These types identify the document by its access key. Type 2 spells out the fields of a paper
    // note, and type 3 those of a fiscal printer coupon.
    if (tipo == "1" || tipo == "4" || tipo == "5") {
      ref.refNFe = Texto(R, "refNFe");
    } else if (tipo == "2") {
      ref.RefNF.modelo = 1;
      ref.RefNF.cUF = static_cast<int>(ConverterInteiro(Texto(R, "cUF"), "UF da NF referenciada"));
      const TDateParts d = DecodeDate(DataHora(R, "dtEmissao"));
      char aamm[8];
      // Two digits of year, then month: March 2024 gives "2403".
      std::snprintf(aamm, sizeof aamm, "%02d%02d", d.year % 100, d.month);
      ref.RefNF.AAMM = aamm;
      ref.RefNF.CNPJ = RemoverCaracteresEspeciais(Texto(R, "CNPJ"));
      ref.RefNF.serie = static_cast<int>(ConverterInteiro(Texto(R, "serie"), "Série da NF referenciada"));
      ref.RefNF.nNF = static_cast<int>(ConverterInteiro(Texto(R, "nNF"), "Número da NF referenciada"));
    } else if (tipo == "3") {
      ref.RefECF.modelo = ECFModRef2D;
      ref.RefECF.nECF = Texto(R, "nECF");
      ref.RefECF.nCOO = Texto(R, "nCOO");
    }
  }
}

void TRaizXML::PreencherEmit(TConstrucao& b) {
  TEmit& emit = b.NFe.Emit;
  const TEmpresa& e = DadosEmpresa;
  emit.CNPJCPF = RemoverCaracteresEspeciais(e.CNPJ);
  emit.xNome = e.RazaoSocial;
  emit.EnderEmit.xLgr = e.Logradouro;
  emit.EnderEmit.nro = e.Numero;
  emit.EnderEmit.xCpl = e.Complemento;
  emit.EnderEmit.xBairro = e.Bairro;
  emit.EnderEmit.cMun = static_cast<int>(ConverterInteiro(e.CodCidade, "Código da cidade do emitente"));
  emit.EnderEmit.xMun = e.Cidade;
  emit.EnderEmit.UF = e.UF;
  emit.EnderEmit.CEP = static_cast<int>(ConverterInteiro(RemoverCaracteresEspeciais(e.CEP, true), "CEP do emitente"));
  emit.EnderEmit.fone = RemoverCaracteresEspeciais(e.Tel, true);
  // A state registration goes out just when the issuer's number is a valid CNPJ; it is tested
  // after the punctuation is removed.
  emit.IE = ValidarCNPJ(emit.CNPJCPF) ? RemoverCaracteresEspeciais(e.IE) : std::string();
  emit.IEST = Texto(b.M, "iest");
  emit.IM = RemoverCaracteresEspeciais(e.IM);
  emit.CNAE = RemoverCaracteresEspeciais(e.CNAE);
  // The tax regime is kept as 1 to 3 and the enum starts one lower, hence the check and the
  // subtraction.
  if (e.CRT < 1 || e.CRT > 3) throw Exception(" CRT inválido");
  emit.CRT = static_cast<TfscCRT>(e.CRT - 1);
}

void TRaizXML::PreencherDest(TConstrucao& b) {
  TDest& dest = b.NFe.Dest;
  const db::TQuery& M = b.M;
  const std::string rgIe = Texto(M, "rgIe");
  const std::string uf = Maiusculas(Texto(M, "uf"));
  // This indicator is used again below to decide on dest.IE, and by the item taxes to decide on
  // the interstate share, so it must be set first.
  switch (partilha::IndicadorIE(Destinatario(M, b.NFCe))) {
    case partilha::TIndicadorIE::contribuinte: dest.indIEDest = inContribuinte; break;
    case partilha::TIndicadorIE::isento: dest.indIEDest = inIsento; break;
    case partilha::TIndicadorIE::naoContribuinte: dest.indIEDest = inNaoContribuinte; break;
  }
  dest.CNPJCPF = RemoverCaracteresEspeciais(Texto(M, "cpfCnpj"));
  dest.idEstrangeiro.clear();
  dest.xNome = Texto(M, "nomePessoa");
  // An NF-e has the address in every case, and a city code that is no integer stops the build. An
  // NFC-e has it just when the buyer's city code has seven characters, so an unidentified consumer
  // does not fail.
  if (!b.NFCe || Texto(M, "codCidade").size() == 7) {
    TenderDest& end = dest.EnderDest;
    end.xLgr = Texto(M, "logradouro");
    end.nro = Texto(M, "numero");
    end.xCpl = Texto(M, "complemento");
    end.xBairro = Texto(M, "bairro");
    end.cMun = static_cast<int>(ConverterInteiro(Texto(M, "codCidade"), "Código da cidade do destinatário"));
    end.xMun = Texto(M, "cidade");
    end.UF = Texto(M, "uf");
    // A missing or malformed postal code becomes 0 instead of stopping the build, unlike the city
    // code above.
    end.CEP = static_cast<int>(InteiroOu(RemoverCaracteresEspeciais(Texto(M, "cep")), 0));
    if (b.NFCe) {
      end.cPais = 1058;
      end.xPais = "BRASIL";
    } else {
      end.cPais = static_cast<int>(InteiroOu(Texto(M, "codPais"), 0));
      end.xPais = Texto(M, "pais");
    }
    end.fone = RemoverCaracteresEspeciais(Texto(M, "telefone"), true);
  }
  // The stored registration is sent for a contributor alone; for the other indicators the field
  // stays empty.
  dest.IE = dest.indIEDest == inContribuinte ? RemoverCaracteresEspeciais(rgIe) : std::string();
  dest.ISUF = Texto(M, "suframa");
  dest.Email = Texto(M, "emial");
}

void TRaizXML::GravarArquivo() {
  const std::string nome = PrivateTempFolder() + ChaveNfe() + "-nfe.xml";
  // Created here, exclusively, in a folder only this process can reach; the note's writer then fills it.
  std::error_code ec;
  // A leftover of the same name would make the exclusive open below fail. An error of the removal
  // itself is ignored, since the open then reports the problem.
  std::filesystem::remove(nome, ec);
  const int fd = ::open(nome.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw Exception("Não foi possível criar o arquivo " + nome + ": " + std::strerror(errno));
  ::close(fd);
  // Recorded before the writer runs, so that a failed or half-written file can be found and
  // removed by ApagarArquivo, here or in the destructor.
  fFileName = nome;
  if (!fDAZoNFe->NotasFiscais().Items(0).GravarXML(nome, "")) {
    ApagarArquivo();
    throw Exception("Não foi possível gravar o arquivo " + nome);
  }
}

// May be called repeatedly: with no recorded name it does nothing. The error_code form of remove
// does not throw on a file system error, which matters because the destructor calls this.
void TRaizXML::ApagarArquivo() {
  if (fFileName.empty()) return;
  std::error_code ec;
  std::filesystem::remove(fFileName, ec);
  fFileName.clear();
}
