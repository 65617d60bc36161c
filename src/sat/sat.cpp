/*
 * Puts the program's own sale and settings objects in front of the SAT component. One shared
 * instance, kept in a static slot, owns the component together with its receipt printer, mail and
 * integrator, and lends the component pointers to them. Settings are copied into the component, a
 * sale is converted into its current CF-e, and printing, mailing and reading back work on that
 * same document, so each load or new sale replaces what the others see. The last session number is
 * shared state as well: saved request files carry it, and a retry uses it again.
 */
#include "sat/sat.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "base/config_ini.h"
#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/file_routines.h"
#include "base/text_routines.h"
#include "base/validation.h"
#include "devices/miniprinter/mini_impressora.h"
#include "devices/posprinter/pos_printer.h"
#include "dfe/mail.h"
#include "dfe/xml_routines.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/encoding.h"
#include "platform/rtl/text.h"
#include "sat/dazo_sat.h"
#include "sat/integrador.h"
#include "sat/sat_extrato_escpos.h"
#include "sat/sat_extrato_fortes.h"

namespace fs = std::filesystem;

namespace sat {

namespace {

// A static local is created on first use, so the slot is ready whatever the order in which other
// static objects are initialised.
std::shared_ptr<TSat>& Slot() {
  static std::shared_ptr<TSat> instancia;
  return instancia;
}

std::string DoisDigitos(int n) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", n);
  return b;
}

// March 2024 gives "202403", the name of a monthly sub-folder. GetXMLsPeriodo builds the same form
// by itself, so both must change together.
std::string Mes(TDateTime quando) {
  const TDateParts d = DecodeDate(quando);
  return std::to_string(d.year) + DoisDigitos(d.month);
}

// Folder + "/" + part, with one separator between them.
std::string Juntar(const std::string& pasta, const std::string& parte) {
  // An empty folder gives the part alone, a relative path, and not "/part" at the root.
  if (pasta.empty() || pasta.back() == '/') return pasta + parte;
  return pasta + "/" + parte;
}

}  // namespace

TSatInstalacao& InstalacaoSat() {
  static TSatInstalacao instalacao;
  return instalacao;
}

std::string LinhaRespostaSat(int codigo, const std::string& mensagem, const std::string& sem) {
  // The code is padded to five digits: 6000 with the text "OK" gives "06000 OK". Zero and negative
  // codes take the text in `sem`, whatever mensagem holds.
  return CompletarEsquerda(std::to_string(codigo), "0", 5) + " " + (codigo <= 0 ? sem : mensagem);
}

void TSat::Create() { throw Exception("Para obter um TSat invoque o método GetIntance"); }

TSat::TSat() {
  DAZoSAT1 = std::make_unique<TDAZoSAT>();
  // The printer make selects one of two receipt printers. A make not listed here leaves both
  // pointers null, and Imprimir then returns without printing.
  switch (TConfigIni::GetInstance().MiniImpressora().Fabricante()) {
    case 2:
    case 6: {
      DAZoSATExtratoFortes1 = std::make_unique<TDAZoSATExtratoFortes>();
      auto& e = *DAZoSATExtratoFortes1;
      e.Sistema = InstalacaoSat().SoftwareHouseNome;
      e.Site = InstalacaoSat().SoftwareHouseSite;
      e.MostraPreview = TConfigIni::GetInstance().PreVisualizarCFeNFCe();
      e.MostraSetup = true;
      e.LarguraBobina = 275;
      e.ImprimeLogoLateral = TConfigIni::GetInstance().MiniImpressora().LogoLateral();
      e.ImprimeQRCodeLateral = TConfigIni::GetInstance().MiniImpressora().QRCodeLateral();
      DAZoSAT1->SetExtrato(&e);
      break;
    }
    case 1:
    case 4:
    case 5:
    case 7:
    case 8: {
      DAZoSATExtratoESCPOS1 = std::make_unique<TDAZoSATExtratoESCPOS>();
      auto& e = *DAZoSATExtratoESCPOS1;
      e.Sistema = InstalacaoSat().SoftwareHouseNome;
      e.Site = InstalacaoSat().SoftwareHouseSite;
      e.ImprimeLogoLateral = TConfigIni::GetInstance().MiniImpressora().LogoLateral();
      e.ImprimeQRCodeLateral = TConfigIni::GetInstance().MiniImpressora().QRCodeLateral();
      DAZoSAT1->SetExtrato(&e);
      break;
    }
    default:
      break;
  }
  DAZoMail = std::make_unique<TDAZoMail>();
  // The callbacks read the members when they are called, so values changed later by
  // AplicarConfigServico take effect without registering again. They capture this, which ties them
  // to this object's address and lifetime.
  DAZoSAT1->OnGetcodigoDeAtivacao = [this](AnsiString& chave) { chave = sCodAtiv; };
  DAZoSAT1->OnGetsignAC = [this](AnsiString& chave) { chave = sAssinatura; };
  DAZoSAT1->OnGetNumeroSessao = [this](int& numero) { GetNumeroSessaoSAT(numero); };
  DAZoIntegrador1 = std::make_unique<TDAZoIntegrador>();
  DAZoIntegrador1->OnGetNumeroSessao = [this](int& numero) { GetNumeroSessaoIntegrador(numero); };
}

TSat::~TSat() {
  // The component drops its links to the printers, the mail and the integrator before they go.
  if (DAZoSAT1) {
    DAZoSAT1->SetExtrato(nullptr);
    DAZoSAT1->SetMAIL(nullptr);
    DAZoSAT1->SetIntegrador(nullptr);
  }
  // Destroying the component by hand makes it go first, whatever the order in which the class
  // declares its members.
  DAZoSAT1.reset();
}

std::shared_ptr<TSat> TSat::GetInstance() { return Slot(); }

void TSat::DeleteInstance() {
  // The slot is emptied before the object is released, so code that runs during its destruction
  // finds no instance. A caller still holding a shared_ptr from GetInstance keeps the object alive
  // past this call.
  std::shared_ptr<TSat> antiga = std::move(Slot());
  Slot().reset();
  try {
    antiga.reset();
  } catch (...) {
  }
}

bool TSat::InstanceIsNull() { return Slot() == nullptr; }

std::shared_ptr<TSat> TSat::Instalar(const std::function<std::shared_ptr<TSat>()>& criar) {
  // An existing instance wins and criar is then not called. When criar throws, the slot stays
  // empty and a later call can try again.
  if (Slot()) return Slot();
  try {
    Slot() = criar();
  } catch (const std::exception& e) {
    throw Exception(std::string("TSatDAZo.GetInstance: ") + e.what());
  }
  return Slot();
}

int TSat::ProximoNumeroSessao(bool consulta, bool semGravar) {
  // A pending retry hands out the previous number once more and uses up the flag. A query skips
  // this branch, so the flag keeps waiting for the next real command.
  if (!consulta && bVerificarErroPerda) {
    bVerificarErroPerda = false;
    return nNumeroSessao;
  }
  TSATIni& ini = TConfigIni::GetInstance().SAT();
  int numero = ini.GetNumeroSessao() + 1;
  // The numbers run from 1 to 999999 and then start again at 1; a negative stored counter also
  // leads back to 1.
  if (numero > 999999 || numero < 1) numero = 1;
  // A query takes a number of its own but leaves nNumeroSessao alone, so a retry or a file name
  // still refers to the last command that was not a query.
  if (!consulta) nNumeroSessao = numero;
  // With semGravar the stored counter does not move, so the next ordinary call works out the same
  // number again. SalvarXML depends on this.
  if (!semGravar) ini.SetNumeroSessao(numero);
  return numero;
}

bool TSat::VerificarErroPerda(int codigo) {
  // Codes 6001 to 6010 let the counter go on as usual. Every other value, zero and negatives
  // included, makes the next non-query command repeat the current session number.
  if (codigo >= 6001 && codigo <= 6010) return false;
  bVerificarErroPerda = true;
  return true;
}

TfscCodigoMP TSat::CodigoMP(int codigo) {
  switch (codigo) {
    case 2: return mpCheque;
    case 3: return mpCartaodeCredito;
    case 4: return mpCartaodeDebito;
    case 5: return mpCreditoLoja;
    case 10: return mpValeAlimentacao;
    case 11: return mpValeRefeicao;
    case 12: return mpValePresente;
    case 13: return mpValeCombustivel;
    case 15: return mpBoletoBancario;
    case 16: return mpDepositoBancario;
    case 17: return mpPagamentoInstantaneo;
    case 18: return mpTransfBancario;
    case 19: return mpProgramaFidelidade;
    case 90: return mpSemPagamento;
    case 99: return mpOutros;
    // An unknown payment code is reported as cash, so a new code needs its own case above.
    default: return mpDinheiro;
  }
}

// The sale keeps CST and CSOSN codes in one enum, and this is its CST half: a CSOSN value ends in
// the default and becomes cst00. The sat:: and :: prefixes are needed because both enums use the
// same names.
TfscCSTIcms TSat::CstCsosnParaCST(TCstCsosn valor) {
  switch (valor) {
    case icmsVazio: return cstVazio;
    case icms00: return cst00;
    case icms10: return cst10;
    case icms20: return cst20;
    case icms30: return cst30;
    case icms40: return cst40;
    case icms41: return cst41;
    case icms45: return cst45;
    case icms50: return cst50;
    case icms51: return cst51;
    case icms60: return cst60;
    case icms70: return cst70;
    case icms80: return cst80;
    case icms81: return cst81;
    case icms90: return cst90;
    case sat::cstPart10: return ::cstPart10;
    case sat::cstPart90: return ::cstPart90;
    case sat::cstRep41: return ::cstRep41;
    default: return cst00;
  }
}

// The CSOSN half of the same enum. Unlike its counterpart it gives an empty code for a value of
// the other half, not a valid one.
TfscCSOSNIcms TSat::CstCsosnParaCSOSN(TCstCsosn valor) {
  switch (valor) {
    case sat::csosn101: return ::csosn101;
    case sat::csosn102: return ::csosn102;
    case sat::csosn103: return ::csosn103;
    case sat::csosn201: return ::csosn201;
    case sat::csosn202: return ::csosn202;
    case sat::csosn203: return ::csosn203;
    case sat::csosn300: return ::csosn300;
    case sat::csosn400: return ::csosn400;
    case sat::csosn500: return ::csosn500;
    case sat::csosn900: return ::csosn900;
    default: return csosnVazio;
  }
}

// CopiarConfigDoComponente holds the reverse of this switch, so a new regime has to be added in
// both places.
TfscRegTribISSQN TSat::RegTribISSQNParaPcn(TRegimeTributarioISSQN valor) {
  switch (valor) {
    case rtiMicroempresaMunicipal: return RTISSMicroempresaMunicipal;
    case rtiEstimativa: return RTISSEstimativa;
    case rtiSociedadeProfissionais: return RTISSSociedadeProfissionais;
    case rtiCooperativa: return RTISSCooperativa;
    case rtiMEI: return RTISSMEI;
    default: return RTISSNenhum;
  }
}

void TSat::LimparPastasIntegrador() {
  for (const std::string& pasta : {fDirInput, fDirOutput}) {
    if (pasta.empty()) continue;
    std::error_code ec;
    // With an error_code a missing folder is passed over without an exception.
    if (!fs::is_directory(pasta, ec)) continue;
    for (const auto& entrada : fs::directory_iterator(pasta, ec)) {
      if (!entrada.is_regular_file(ec)) continue;
      const std::string ext = LowerCase(entrada.path().extension().string());
      // Files with other extensions stay, and sub-folders are not entered. The extension is
      // compared in lower case, so ".XML" is removed too.
      if (ext != ".xml" && ext != ".tmp") continue;
      if (fs::remove(entrada.path(), ec)) GravarErro("SAT: arquivo do integrador apagado: " + entrada.path().string());
    }
  }
}

bool TSat::Iniciar() {
  // With the integrator active, the files in these folders may belong to a command still waiting
  // for its answer, so they are left alone.
  if (!bIntegradorAtivo) LimparPastasIntegrador();
  return false;
}

double TSat::LerVersaoDadosEnt(const std::string& texto) {
  std::string t = Trim(texto);
  for (char& c : t)
    if (c == ',') c = '.';
  if (t.empty()) return 0;
  try {
    size_t usados = 0;
    const double v = std::stod(t, &usados);
    // The whole text must be a number: "0,08" becomes 0.08, while "0,08b" stops stod early and
    // gives 0, as do an empty text, an infinity and a NaN.
    return usados == t.size() && std::isfinite(v) ? v : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

void TSat::AplicarConfigServico(const TConfigSat& c) {
  sCodAtiv = c.CodigoAtivacao;
  sAssinatura = c.Assinatura;
  fDirArquivoEnvio = c.DirArquivoEnvio;
  fDirArquivoAut = c.DirArquivoAut;
  fDirArquivoCanc = c.DirArquivoCanc;
  // Empty paths are skipped. This overload of create_directories throws when a folder cannot be
  // made, and the integrator folders and validator key below then keep their earlier values.
  for (const std::string& pasta : {fDirArquivoEnvio, fDirArquivoAut, fDirArquivoCanc})
    if (!pasta.empty()) fs::create_directories(pasta);
  fDirInput = c.DirInput;
  fDirOutput = c.DirOutput;
  fChaveAcessoValidador = c.ChaveAcessoValidador;
  DAZoIntegrador1->ComandoIntegrador().SetPastaInput(fDirInput);
  DAZoIntegrador1->ComandoIntegrador().SetPastaOutput(fDirOutput);
}

// The activation code and signature are not copied here: the component asks for them through the
// callbacks set in the constructor, which read what AplicarConfigServico stored.
void TSat::CopiarConfigParaComponente(const TConfigSat& c) {
  TDAZoSAT& s = *DAZoSAT1;
  // The enums are converted by number, here and for the environment and tax regime below, so the
  // values on both sides must stay aligned.
  s.SetModelo(static_cast<TDAZoSATModelo>(c.Modelo));
  s.ArqLOG = c.ArqLog;
  s.SetNomeDLL(c.NomeDLL);
  s.Config().ide_numeroCaixa = c.NumeroCaixa;
  s.Config().ide_tpAmb = static_cast<TfscTipoAmbiente>(c.TpAmb);
  s.Config().ide_CNPJ = c.CnpjSH;
  s.Config().emit_CNPJ = c.Emitente.CNPJ;
  s.Config().emit_IE = c.Emitente.IE;
  s.Config().emit_IM = c.Emitente.IM;
  s.Config().emit_cRegTrib = static_cast<TfscRegTrib>(c.Emitente.RegTrib);
  s.Config().emit_cRegTribISSQN = RegTribISSQNParaPcn(c.Emitente.RegTribIssqn);
  s.Config().emit_indRatISSQN = RateioParaIndRatISSQN(c.Emitente.RateioIssqn);
  s.Config().PaginaDeCodigo = static_cast<uint16_t>(c.PaginaDeCodigo);
  s.Config().SetEhUTF8(c.EhUTF8);
  s.Config().infCFe_versaoDadosEnt = LerVersaoDadosEnt(c.versaoDadosEnt);
  s.ConfigArquivos().SalvarCFe = c.SalvarCFe;
  s.ConfigArquivos().SalvarCFeCanc = c.SalvarCFeCanc;
  s.ConfigArquivos().SalvarEnvio = c.SalvarEnvio;
  // Separation by CNPJ is fixed on and does not come from the settings, unlike separation by
  // month.
  s.ConfigArquivos().SepararPorCNPJ = true;
  s.ConfigArquivos().SetSepararPorMes(c.SepararPorMes);
}

void TSat::CopiarConfigDoComponente(TConfigSat& c) {
  TDAZoSAT& s = *DAZoSAT1;
  // Fields that are not assigned below, such as the folders and the signature, stay as Clear
  // leaves them, so the result is not a full copy of the settings in use.
  c.Clear();
  c.Modelo = static_cast<TSatModelo>(s.Modelo());
  c.ArqLog = s.ArqLOG;
  c.NomeDLL = s.NomeDLL();
  c.CodigoAtivacao = s.codigoDeAtivacao();
  c.NumeroCaixa = s.Config().ide_numeroCaixa;
  c.TpAmb = static_cast<TTipoAmbiente>(s.Config().ide_tpAmb);
  c.CnpjSH = s.Config().ide_CNPJ;
  c.Emitente.CNPJ = s.Config().emit_CNPJ;
  c.Emitente.IE = s.Config().emit_IE;
  c.Emitente.IM = s.Config().emit_IM;
  c.Emitente.RegTrib = static_cast<TRegimeTributario>(s.Config().emit_cRegTrib);
  switch (s.Config().emit_cRegTribISSQN) {
    case RTISSMicroempresaMunicipal: c.Emitente.RegTribIssqn = rtiMicroempresaMunicipal; break;
    case RTISSEstimativa: c.Emitente.RegTribIssqn = rtiEstimativa; break;
    case RTISSSociedadeProfissionais: c.Emitente.RegTribIssqn = rtiSociedadeProfissionais; break;
    case RTISSCooperativa: c.Emitente.RegTribIssqn = rtiCooperativa; break;
    case RTISSMEI: c.Emitente.RegTribIssqn = rtiMEI; break;
    default: c.Emitente.RegTribIssqn = rtiNenhum; break;
  }
  c.Emitente.RateioIssqn = s.Config().emit_indRatISSQN == irSim;
  c.PaginaDeCodigo = s.Config().PaginaDeCodigo;
  c.EhUTF8 = s.Config().EhUTF8();
  char versao[32];
  // Two decimals and then a comma: 0.08 becomes "0,08", a form LerVersaoDadosEnt reads back to the
  // same number. Further decimals are rounded away.
  std::snprintf(versao, sizeof versao, "%.2f", s.Config().infCFe_versaoDadosEnt);
  c.versaoDadosEnt = versao;
  for (char& ch : c.versaoDadosEnt)
    if (ch == '.') ch = ',';
  c.SalvarCFe = s.ConfigArquivos().SalvarCFe;
  c.SalvarCFeCanc = s.ConfigArquivos().SalvarCFeCanc;
  c.SalvarEnvio = s.ConfigArquivos().SalvarEnvio;
  c.SepararPorMes = s.ConfigArquivos().SepararPorMes();
}

void TSat::CopiarRedeDoComponente(TConfigRede& c) {
  const TRede& r = DAZoSAT1->Rede();
  c.Clear();
  c.tipoInter = static_cast<TSatTipoInterface>(r.tipoInter);
  c.SSID = r.SSID;
  switch (r.seg) {
    case segWEP: c.Criptografia = cwfWEP; break;
    // Three component modes share one setting, so a round trip is not exact: WPA2 read here goes
    // back through CopiarRedeParaComponente as WPA_PERSONAL.
    case segWPA:
    case segWPA2:
    case segWPA_PERSONAL: c.Criptografia = cwfWPA_PERSONAL; break;
    case segWPA_ENTERPRISE: c.Criptografia = cwfWPA_ENTERPRISE; break;
    default: c.Criptografia = cwfNONE; break;
  }
  c.codigo = r.codigo;
  c.Lan.Tipo = static_cast<TSatTipoLan>(r.tipoLan);
  c.Lan.IP = r.lanIP;
  c.Lan.Mask = r.lanMask;
  c.Lan.GW = r.lanGW;
  c.Lan.DNS1 = r.lanDNS1;
  c.Lan.DNS2 = r.lanDNS2;
  c.usuario = r.usuario;
  c.senha = r.senha;
  c.Proxy.Proxy = r.proxy;
  c.Proxy.Ip = r.proxy_ip;
  c.Proxy.Porta = r.proxy_porta;
  c.Proxy.Usuario = r.proxy_user;
  c.Proxy.Senha = r.proxy_senha;
}

// The component's object is not cleared first, which works because every field of TRede is
// assigned here. A field added to TRede needs its line in this method and in the opposite one, or
// an old value stays behind.
void TSat::CopiarRedeParaComponente(const TConfigRede& c) {
  TRede& r = DAZoSAT1->Rede();
  r.tipoInter = static_cast<TTipoInterface>(c.tipoInter);
  r.SSID = c.SSID;
  switch (c.Criptografia) {
    case cwfWEP: r.seg = segWEP; break;
    case cwfWPA_PERSONAL: r.seg = segWPA_PERSONAL; break;
    case cwfWPA_ENTERPRISE: r.seg = segWPA_ENTERPRISE; break;
    default: r.seg = segNONE; break;
  }
  r.codigo = c.codigo;
  r.tipoLan = static_cast<TTipoLan>(c.Lan.Tipo);
  r.lanIP = c.Lan.IP;
  r.lanMask = c.Lan.Mask;
  r.lanGW = c.Lan.GW;
  r.lanDNS1 = c.Lan.DNS1;
  r.lanDNS2 = c.Lan.DNS2;
  r.usuario = c.usuario;
  r.senha = c.senha;
  r.proxy = c.Proxy.Proxy;
  r.proxy_ip = c.Proxy.Ip;
  r.proxy_porta = c.Proxy.Porta;
  r.proxy_user = c.Proxy.Usuario;
  r.proxy_senha = c.Proxy.Senha;
}

void TSat::MontarCFeVenda(TSATDto& Venda) {
  // Both checks run before the component is touched, so a refused sale leaves its current CF-e as
  // it was. Paying exactly the total, or more, is accepted.
  if (Venda.Itens.Count() == 0) throw ESat("Informe no mínimo um item.");
  if (Venda.GetTotalPago() < Venda.GetTotal()) throw ESat("Valor pago inferior ao valor da venda");
  TDAZoSAT& s = *DAZoSAT1;
  cfe::TCFe& c = s.CFe();
  c.Clear();
  c.IdentarXML = true;
  c.TamanhoIdentacao = 3;
  // InicializaCFe runs between Clear and the assignments, so the values of the sale set below have
  // the last word.
  s.InicializaCFe();
  c.ide.numeroCaixa = s.Config().ide_numeroCaixa;
  c.Dest.CNPJCPF = Venda.Destinatario.CnpjCpf;
  c.Dest.xNome = Venda.Destinatario.Nome;
  const auto& end = Venda.Destinatario.Endereco;
  c.Entrega.xLgr = end.Logradouro;
  c.Entrega.nro = end.Numero;
  c.Entrega.xCpl = end.Complemento;
  c.Entrega.xBairro = end.Bairro;
  c.Entrega.xMun = end.Cidade;
  c.Entrega.UF = end.UF;
  const bool normal = s.Config().emit_cRegTrib == RTRegimeNormal;
  // CEST is filled in from layout 0.08 onwards. The tiny tolerance keeps a double that lands just
  // under 0.08 from counting as an older layout.
  const bool comCest = s.Config().infCFe_versaoDadosEnt >= 0.08 - 1e-9;
  for (int i = 0; i < Venda.Itens.Count(); ++i) {
    TItemSATDto& item = *Venda.Itens[i];
    const TProdutoSATDto& p = item.Produto;
    cfe::TDetCollectionItem& det = *c.Det.New();
    det.nItem = item.Item;
    det.Prod.cProd = p.Codigo;
    det.Prod.cEAN = p.EAN;
    det.Prod.xProd = p.Nome;
    det.Prod.NCM = p.NCM;
    if (comCest) det.Prod.CEST = p.CEST;
    det.Prod.CFOP = p.CFOP;
    det.Prod.uCom = p.Unidade;
    det.Prod.EhCombustivel = p.EhCombustivel;
    det.Prod.indRegra = p.GetIndRegra() == irTruncamento ? ::irTruncamento : ::irArredondamento;
    det.Prod.qCom = p.Quantidade();
    det.Prod.vUnCom = p.ValUnitario().ToDouble();
    det.Prod.vDesc = p.ValDesconto();
    det.Prod.vOutro = p.ValOutro();
    det.Prod.vRatDesc = p.ValRatDesc;
    det.Prod.vRatAcr = p.ValRatAcr;
    // Items with this CFOP get an extra observation carrying the ANP product code; a blank code is
    // sent as nine nines and not as an empty text.
    if (p.CFOP == "5656") {
      auto& obs = *det.Prod.obsFiscoDet.New();
      obs.xCampoDet = "Cod. Produto ANP";
      obs.xTextoDet = Trim(p.CodigoANP).empty() ? "999999999" : p.CodigoANP;
    }
    const TImpostosSATDto& imp = item.Impostos;
    det.Imposto.ICMS.orig = static_cast<TfscOrigemMercadoria>(imp.ICMS.orig);
    // The issuer's regime decides which code is sent: CST with its rate in the normal regime,
    // otherwise CSOSN alone, without the item's ICMS rate.
    if (normal) {
      det.Imposto.ICMS.CST = CstCsosnParaCST(imp.ICMS.CST);
      det.Imposto.ICMS.pICMS = imp.ICMS.Percentual;
    } else {
      det.Imposto.ICMS.CSOSN = CstCsosnParaCSOSN(imp.ICMS.CST);
    }
    // Outside the normal regime the item's own PIS and COFINS codes are ignored and 49 is used for
    // both, while the bases and rates are still copied.
    det.Imposto.PIS.CST = normal ? static_cast<TfscCstPis>(imp.PIS.CST) : ::pis49;
    det.Imposto.PIS.vBC = imp.PIS.BaseCalculo;
    det.Imposto.PIS.pPIS = imp.PIS.Percentual;
    det.Imposto.COFINS.CST = normal ? static_cast<TfscCstCofins>(imp.COFINS.CST) : ::cof49;
    det.Imposto.COFINS.vBC = imp.COFINS.BaseCalculo;
    det.Imposto.COFINS.pCOFINS = imp.COFINS.Percentual;
    det.Imposto.vItem12741 = item.GetValorLei12741();
  }
  for (int i = 0; i < Venda.Pagamento.Count(); ++i) {
    const TFormaPgtoSATDto& pg = *Venda.Pagamento[i];
    auto& mp = *c.Pagto.New();
    mp.cMP = CodigoMP(pg.Codigo);
    mp.vMP = pg.Valor();
    mp.cAdmC = 999;
  }
  c.InfAdic.infCpl = Venda.InfCpl;
  c.Total.DescAcrEntr.vAcresSubtot = Venda.GetRatAcrecimo();
  c.Total.DescAcrEntr.vDescSubtot = Venda.GetRatDesconto();
  c.Total.vCFeLei12741 = Venda.GetValorLei12741();
}

void TSat::MontarCFeTeste() {
  TDAZoSAT& s = *DAZoSAT1;
  cfe::TCFe& c = s.CFe();
  c.IdentarXML = true;
  c.TamanhoIdentacao = 3;
  s.InicializaCFe();
  c.ide.numeroCaixa = 1;
  c.Dest.CNPJCPF = InstalacaoSat().CpfConsumidorTeste;
  c.Dest.xNome = InstalacaoSat().NomeConsumidorTeste;
  cfe::TDetCollectionItem& det = *c.Det.New();
  det.nItem = 1;
  det.Prod.cProd = "1";
  det.Prod.cEAN = "9771518129002";
  det.Prod.xProd = "PRODUTO TESTE";
  det.Prod.NCM = "57024200";
  det.Prod.CFOP = "5120";
  det.Prod.uCom = "UN";
  det.Prod.indRegra = ::irArredondamento;
  // One unit at 10.00 matches the single cash payment of 10 below; change the two together to keep
  // the test document balanced.
  det.Prod.qCom = Currency(1);
  det.Prod.vUnCom = 10.00;
  det.Imposto.ICMS.orig = oeNacional;
  // The regime comes from the component's settings even in the test, so those have to be copied in
  // before this call.
  if (s.Config().emit_cRegTrib == RTRegimeNormal) {
    det.Imposto.ICMS.CST = cst00;
    det.Imposto.ICMS.pICMS = Currency(18);
  } else {
    det.Imposto.ICMS.CSOSN = ::csosn102;
  }
  det.Imposto.PIS.CST = ::pis49;
  det.Imposto.COFINS.CST = ::cof49;
  det.infAdProd = "Informacoes adicionais";
  det.Imposto.vItem12741 = Currency::FromRaw(12000);
  c.Total.DescAcrEntr.vDescSubtot = Currency();
  c.Total.vCFeLei12741 = det.Imposto.vItem12741;
  auto& mp = *c.Pagto.New();
  mp.cMP = mpDinheiro;
  mp.vMP = Currency(10);
  c.InfAdic.infCpl.clear();
}

// The data come from whatever CF-e the component holds now, so this must run before another sale
// or a loaded file replaces it.
void TSat::PreencherVenda(TSATDto& Venda) {
  cfe::TCFe& c = DAZoSAT1->CFe();
  Venda.Chave = c.infCFe.ID;
  Venda.Data = c.ide.dEmi();
  Venda.Hora = c.ide.hEmi();
  Venda.NumCFe = c.ide.nCFe;
  Venda.NumSerie = c.ide.nserieSAT;
}

void TSat::SalvarXML(const std::string& xml, const std::string& chave, TTipoArquivoSat tipo) {
  const TDateTime agora = Now();
  std::string pasta, nome;
  const bool pedido = tipo == TTipoArquivoSat::envio || tipo == TTipoArquivoSat::cancelamentoEnvio;
  if (pedido) {
    // The file carries the number the command is about to get: a pending retry is given up here.
    bVerificarErroPerda = false;
    // With 41 stored, nNumeroSessao becomes 42 for the file name while the counter stays at 41, so
    // the command that follows also gets 42.
    ProximoNumeroSessao(false, true);
  }
  // The key becomes part of the file name, so it must be exactly 44 digits. A sale request is
  // exempt, as its name is built from the time and session number instead.
  if (!pedido || tipo == TTipoArquivoSat::cancelamentoEnvio || tipo == TTipoArquivoSat::cancelado ||
      tipo == TTipoArquivoSat::autorizado) {
    if (tipo != TTipoArquivoSat::envio && !(chave.size() == 44 && SomenteNumeros(chave) == chave))
      throw ESat("Chave de acesso inválida para o arquivo: " + chave);
  }
  const std::string sessao = CompletarEsquerda(std::to_string(nNumeroSessao), "0", 6);
  switch (tipo) {
    case TTipoArquivoSat::envio: {
      const TDateParts d = DecodeDate(agora);
      const TTimeParts t = DecodeTime(agora);
      char b[32];
      // Session 42 at 14:07:09 on 5 March 2024 gives "AD20240305140709-000042-cfe.xml".
      std::snprintf(b, sizeof b, "%04d%02d%02d%02d%02d%02d", d.year, d.month, d.day, t.hour, t.minute, t.second);
      pasta = fDirArquivoEnvio;
      nome = std::string("AD") + b + "-" + sessao + "-cfe.xml";
      break;
    }
    case TTipoArquivoSat::cancelamentoEnvio:
      pasta = fDirArquivoEnvio;
      nome = "ADC" + chave + "-" + sessao + "-cfe.xml";
      break;
    case TTipoArquivoSat::cancelado:
      pasta = fDirArquivoCanc;
      nome = chave + "-cfe.xml";
      break;
    case TTipoArquivoSat::autorizado:
      pasta = fDirArquivoAut;
      nome = chave + "-cfe.xml";
      break;
  }
  // The month is that of saving, not of the document: a March sale cancelled in April goes into
  // the April folder.
  const std::string mes = Juntar(pasta, Mes(agora));
  fs::create_directories(mes);
  const std::string texto = Trim(xml);
  // Valid UTF-8 is converted to Windows-1252, with a substitute for characters that set lacks.
  // Anything else is taken to be single-byte text already and is written unchanged.
  GravarArquivo(Juntar(mes, nome), IsValidUtf8(texto) ? Utf8ToWin1252(texto, TUnmappable::Replace) : texto);
}

// Returns folders, not files, and looks at whole months: 31 January to 1 February yields the
// folders of both months.
TReturn<std::vector<std::string>> TSat::GetXMLsPeriodo(TDateTime aInicio, TDateTime aFim) {
  TReturn<std::vector<std::string>> r;
  TDateParts d = DecodeDate(aInicio);
  const TDateParts fim = DecodeDate(aFim);
  int ano = d.year, mes = d.month;
  // Counting in months lets the comparison cross a year end: December 2023 is 24288 and January
  // 2024 is 24289. A start month after the end month skips the loop and ends as an error.
  while (ano * 12 + mes <= fim.year * 12 + fim.month) {
    const std::string am = std::to_string(ano) + DoisDigitos(mes) + "/";
    for (const std::string& base : {fDirArquivoAut, fDirArquivoCanc}) {
      const std::string pasta = Juntar(base, am);
      std::error_code ec;
      // Months without a folder are left out, so the list holds existing paths alone.
      if (!base.empty() && fs::is_directory(pasta, ec)) r.Value.push_back(pasta);
    }
    if (++mes > 12) {
      mes = 1;
      ++ano;
    }
  }
  r.HasError = r.Value.empty();
  return r;
}

TReturnString TSat::GetXML() {
  TReturnString r;
  cfe::TCFe& c = DAZoSAT1->CFe();
  // A document counts as loaded once it has a key.
  if (!c.infCFe.ID.empty()) {
    r.Value = c.GetAsXMLString();
    r.HasError = false;
  } else {
    r.Mensage = "Xml não carregada.";
  }
  return r;
}

TReturnBoolean TSat::EnviarEmail(const std::string& xml, const std::string& email) {
  TReturnBoolean r;
  cfe::TCFe& c = DAZoSAT1->CFe();
  if (!xml.empty()) {
    try {
      // Here xml is a file path, not the document text. Loading replaces the component's current
      // CF-e, which remains in place after the mail is sent.
      c.LoadFromFile(xml);
    } catch (const std::exception&) {
      return r;
    }
  } else if (c.infCFe.ID.empty()) {
    r.Mensage = "Informe a xml.";
    return r;
  }
  r.Clear();
  if (email.empty()) {
    r.Mensage = "Informe o Email.";
    return r;
  }
  if (!ValidarEmail(email, true)) {
    r.Mensage = "Email inválido.";
    return r;
  }
  TDAZoMail& m = *DAZoMail;
  // All six settings must be filled in before anything is sent; a server without a user name or
  // password is refused too.
  if (m.Host.empty() || m.Port.empty() || m.Username.empty() || m.Password.empty() || m.From.empty() ||
      m.FromName.empty()) {
    r.Mensage = "Dados do servidor de email inválido.";
    return r;
  }
  const std::string numero = std::to_string(c.ide.nCFe);
  const std::string corpo = "Segue em anexo o cupom fiscal eletrônica NF: " + numero +
                            " Chave de Acesso: " + SomenteNumeros(c.infCFe.ID);
  const std::string assunto = DadosEmpresa.RazaoSocial + " - Nota Fiscal NF: " + numero;
  m.DefinirTLSPelaPorta();
  // The link is made at the first sending and stays until the destructor removes it.
  DAZoSAT1->SetMAIL(&m);
  DAZoSAT1->EnviarEmail(email, assunto, std::vector<std::string>{corpo});
  // Reached when the sending raised no exception. Such an exception goes on to the caller, unlike
  // a failed load above, which ends in a plain return.
  r.HasError = false;
  r.Value = true;
  return r;
}

void TSat::Imprimir(const std::string& NomeArquivo, bool cancelamento) {
  try {
    TDAZoSAT& s = *DAZoSAT1;
    // An empty name prints the document the component already holds; otherwise the file replaces
    // the current sale or the current cancellation, depending on the flag.
    if (!NomeArquivo.empty()) {
      if (cancelamento)
        s.CFeCanc().LoadFromFile(NomeArquivo);
      else
        s.CFe().LoadFromFile(NomeArquivo);
    }
    // Declared outside the branches so that the printer obtained below lives until the receipt has
    // been printed.
    std::unique_ptr<AMiniImpressora> impressora;
    if (DAZoSATExtratoFortes1) {
      auto& e = *DAZoSATExtratoFortes1;
      e.Impressora = TConfigIni::GetInstance().MiniImpressora().Impressora();
      e.LogoAutoSize = false;
      const std::string logo = ApplicationFolder() + "Imagens/logoMini.bmp";
      std::error_code ec;
      // Without the option or the file the logo is set to an empty text, so a path from an earlier
      // print does not linger.
      e.Logo = bCarregarLogo && fs::is_regular_file(logo, ec) ? logo : "";
    } else if (DAZoSATExtratoESCPOS1) {
      impressora = TMiniImpressoraFactory::GetAMiniImpressora();
      TDAZoPosPrinter* pos = impressora ? impressora->GetDAZoPosPrinter() : nullptr;
      DAZoSATExtratoESCPOS1->SetPosPrinter(pos);
      if (pos) pos->LinhasEntreCupons = 4;
    } else {
      // No receipt printer was set up for this make. The file, if one was named, has been loaded
      // by now all the same.
      return;
    }
    if (cancelamento)
      s.ImprimirExtratoCancelamento();
    else
      s.ImprimirExtrato();
    // The printer belongs to this call and goes away with it, so the link must not outlast it.
    if (DAZoSATExtratoESCPOS1) DAZoSATExtratoESCPOS1->SetPosPrinter(nullptr);
  } catch (const std::exception& e) {
    // Leaving the try block has already destroyed impressora, so the link is dropped here before
    // anything else can use it.
    if (DAZoSATExtratoESCPOS1) DAZoSATExtratoESCPOS1->SetPosPrinter(nullptr);
    // The error ends here, in the log and a message box: the caller cannot tell that printing
    // failed, and the sale itself goes on.
    GravarErro(std::string("Erro ao imprimir o extrato do CF-e: ") + e.what());
    Mensagem(cancelamento ? "Erro ao imprimir cancelamento, por favor verifique a impressora"
                          : "Erro ao imprimir CFe, por favor verifique a impressora",
             "SAT", MB_ICONERROR + MB_OK);
  }
}

void TSat::ImprimirCFe(const std::string& NomeArquivo) { Imprimir(NomeArquivo, false); }
void TSat::ImprimirCFeCancelado(const std::string& NomeArquivo) { Imprimir(NomeArquivo, true); }

}  // namespace sat
