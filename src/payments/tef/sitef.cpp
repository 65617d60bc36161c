/*
 * Carries out card operations through the TDAZoTEFD component and its SiTef client. The
 * constructor wires the component's events to this object, so during a payment or an
 * administrative operation control comes back here for menus, fields, messages and the cancel
 * check. EfetuaTransacao therefore stores the date, instalments and restrictions before it starts
 * the payment, and afterwards copies the answer into RespostaTEF, from which GetDadosNFCe and
 * GetDesconto read. Confirmacao, FinalizaTransacao and DesfazerPagamento settle what is pending. A
 * payment needs a component that InicializaDia has already initialised. Administrative reports
 * gather in RelatorioTEF, where GetImpressao finds them.
 */
#include "payments/tef/sitef.h"

#include <algorithm>
#include <cctype>

#include "base/config_ini.h"
#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/file_routines.h"
#include "base/text_routines.h"
#include "database/connection_factory.h"
#include "database/sql_helpers.h"
#include "dfe/text_number.h"
#include "payments/tef/dialogos_sitef.h"
#include "payments/tef/tefd.h"
#include "payments/tef/tefd_clisitef.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/message_box_codes.h"
#include "platform/rtl/text.h"

namespace {

// The keys are five digits with leading zeros and are compared as text. The numbering has gaps,
// such as 00271 and 00274, and a code in a gap has no name.
const std::vector<std::string> kRedesAut = {
    "00000=Outra, nao definida", "00001=Tecban", "00002=ITAU", "00003=BRADESCO",
    "00004=Visanet Especificacao 200001", "00005=Redecard", "00006=Amex", "00007=SOLLO", "00008=E CAPTURE",
    "00009=Serasa", "00010=SPC Brasil", "00011=SERASA DETALHADO", "00012=TELEDATA", "00013=ACSP",
    "00014=ACSP DETALHADO", "00015=TECBIZ", "00016=CDL DF", "00017=Repom", "00018=STANDBY", "00019=EDMCARD",
    "00020=CREDICESTA", "00021=Banrisul", "00022=ACC CARD", "00023=Clubcard", "00024=ACPR", "00025=Vidalink",
    "00026=CCC_WEB", "00027=Ediguay", "00028=Carrefour", "00029=Softway", "00030=Multicheque",
    "00031=Ticket combustivel", "00032=YAMADA", "00033=Citibank", "00034=Infocard", "00035=BESC", "00036=EMS",
    "00037=CHEQUE CASH", "00038=Central Card", "00039=Drogaraia", "00040=OUTRO SERVIÇO", "00041=Edenred",
    "00042=EPAY GIFT", "00043=Parati", "00044=TOKORO", "00045=Coopercred", "00046=SERVCEL", "00047=Sorocred",
    "00048=Vital", "00049=SAX FINANCEIRA", "00050=Formosa", "00051=Hipercard", "00052=Tricard", "00053=CHECK OK",
    "00054=Policard", "00055=Cetelem Carrefour", "00056=LEADER", "00057=Consorcio Credicard Venezuela",
    "00058=GAZINCRED", "00059=Telenet", "00060=Cheque Pre", "00061=Brasil Card", "00062=Epharma", "00063=Total",
    "00064=Consorcio Amex Venezuela", "00065=GAX", "00066=Peralta", "00067=SERVIDOR PAGAMENTO", "00068=BANESE",
    "00069=RESOMAQ", "00070=Sysdata", "00071=CDL POA", "00072=BIGCARD", "00073=DTRANSFER", "00074=VIAVAREJO",
    "00075=CHECK EXPRESS", "00076=Givex", "00077=Valecard", "00078=Portal Card", "00079=Banpara", "00080=SOFTNEX",
    "00081=SUPERCARD", "00082=GetNet", "00083=Prevsaude", "00084=BANCO POTTENCIAL", "00085=SOPHUS", "00086=MARISA 2",
    "00087=MAXICRED", "00088=BLACKHAWK", "00089=EXPANSIVA", "00090=SAS NT", "00091=LEADER 2", "00092=SOMAR",
    "00093=CETELEM AURA", "00094=CABAL", "00095=CREDSYSTEM", "00096=Banco Provincial", "00097=CARTESYS",
    "00098=CISA", "00099=TRNCENTRE", "00100=ACPR D", "00101=CARDCO", "00102=CHECK CHECK", "00103=CADASA",
    "00104=PRIVATE BRADESCO", "00105=CREDMAIS", "00106=GWCEL", "00107=CHECK EXPRESS 2", "00108=GETNET PBM",
    "00109=USECRED", "00110=SERV VOUCHER", "00111=TREDENEXX", "00112=Bonus Presente Carrefour", "00113=CREDISHOP",
    "00114=ESTAPAR", "00115=Banco Ibi", "00116=WORKERCARD", "00117=Telecheque", "00118=OBOE", "00119=PROTEGE",
    "00120=SERASA CARDS", "00121=Hotcard", "00122=Banco Panamericano", "00123=Banco Mercantil", "00124=Sigacred",
    "00125=Visanet Especificacao 4.1", "00126=SPTRANS", "00127=PRESENTE MARISA", "00128=COOPLIFE", "00129=BOD",
    "00130=G CARD", "00131=TCREDIT", "00132=SISCRED", "00133=FOXWINCARDS", "00134=CONVCARD", "00135=Voucher",
    "00136=EXPAND CARDS", "00137=Ultragaz", "00138=Qualicard", "00139=HSBC UK", "00140=Wappa", "00141=SQCF",
    "00142=INTELLISYS", "00143=BOD DEBITO", "00144=ACCREDITO", "00145=COMPROCARD", "00146=ORGCARD",
    "00147=MINASCRED", "00148=Farmacia Popular", "00149=Fidelidade Mais", "00150=ITAU SHOPLINE", "00151=CDL RIO",
    "00152=FORTCARD", "00153=PAGGO", "00154=SMARTNET", "00155=INTERFARMACIA", "00156=VALECON",
    "00157=CARTAO EVANGELICO", "00158=VEGASCARD", "00159=SCCARD", "00160=ORBITALL", "00161=ICARDS",
    "00162=FACILCARD", "00163=FIDELIZE", "00164=FINAMAX", "00165=BANCO GE", "00166=UNIK", "00167=TIVIT",
    "00168=VALIDATA", "00169=BANESCARD", "00170=CSU CARREFOUR", "00171=VALESHOP", "00172=SOMAR CARD", "00173=OMNION",
    "00174=CONDOR", "00175=STANDBYDUP", "00176=BPAG BOLDCRON", "00177=MARISA SAX SYSIN", "00178=STARFICHE",
    "00179=ACE SEGUROS", "00180=TOP CARD", "00181=GETNET LAC", "00182=UP SIGHT", "00183=MAR", "00184=FUNCIONAL CARD",
    "00185=PHARMA SYSTEM", "00186=NEUS", "00187=SICREDI", "00188=ESCALENA", "00189=N SERVICOS",
    "00190=CSF CARREFOUR", "00191=ATP", "00192=AVST", "00193=ALGORIX", "00194=AMEX EMV", "00195=COMPREMAX",
    "00196=LIBERCARD", "00197=SEICON", "00198=SERASA AUTORIZ CREDITO", "00199=SMARTN", "00200=PLATCO",
    "00201=SMARTNET EMV", "00202=PROSA MEXICO", "00203=PEELA", "00204=NUTRIK", "00205=GOLDENFARMA PBM",
    "00206=GLOBAL PAYMENTS", "00207=ELAVON", "00208=CTF", "00209=BANESTIK", "00210=VISA ARG", "00211=AMEX ARG",
    "00212=POSNET ARG", "00213=AMEX MEXICO", "00214=ELETROZEMA", "00215=BARIGUI", "00216=SIMEC", "00217=SGF",
    "00218=HUG", "00219=CARTAO CONSIGNUM CARTAO METTACARD", "00220=DDTOTAL", "00221=CARTAO QUALIDADE",
    "00222=REDECONV", "00223=NUTRICARD", "00224=DOTZ", "00225=PREMIACOES RAIZEN", "00226=TROCO SOLIDARIO",
    "00227=AMBEV SOCIO TORCEDOR", "00228=SEMPRE", "00229=FIRST DATA", "00230=COCIPA", "00231=IBI MEXICO",
    "00232=SIANET", "00233=SGCARDS", "00234=CIAGROUP", "00235=FILLIP", "00236=CONDUCTOR", "00237=LTM RAIZEN",
    "00238=INCOMM", "00239=VISA PASS FIRST", "00240=CENCOSUD", "00241=HIPERLIFE", "00242=SITPOS", "00243=AGT",
    "00244=MIRA", "00245=AMBEV 2 SOCIO TORCEDOR", "00246=JGV", "00247=CREDSAT", "00248=BRAZILIAN CARD",
    "00249=RIACHUELO", "00250=ITS RAIZEN", "00251=SIMCRED", "00252=BANCRED CARD", "00253=CONEKTA", "00254=SOFTCARD",
    "00255=ECOPAG", "00256=C&A AUTOMACAO IBI", "00257=C&A PARCERIAS BRADESCARD", "00258=OGLOBA",
    "00259=BANESE VOUCHER", "00260=RAPP", "00261=Monitora POS", "00262=SOLLUS", "00263=FITCARD", "00264=ADIANTI",
    "00265=STONE", "00266=DMCARD", "00267=ICATU 2", "00268=FARMASEG", "00269=BIZ", "00270=SEMPARAR RAIZEN",
    "00272=PBM GLOBAL", "00273=PAYSMART", "00275=ONEBOX", "00276=CARTO", "00277=WAYUP", "00301=CTF Frota",
};

// Restrictions of each card kind and operation; a pair not listed leaves the manager's as they were.
struct TRestricoes {
  TTipoTransacao Tipo;
  TTipoOperacao Operacao;
  const char* Texto;
};
const TRestricoes kRestricoes[] = {
    {ttCredito, toAV, "[27;28;34;35;36;41;];"}, {ttCredito, toFA, "[26;27;34;35;36;41;];"},
    {ttCredito, toFL, "[26;28;34;35;36;41;];"}, {ttDebito, toAV, "[17;19;3031;];"},
    {ttDebito, toPA, "[16;17;3031;];"},         {ttDebito, toPD, "[16;19;3031;];"},
};

std::string RestricoesDe(TTipoTransacao tipo, TTipoOperacao operacao) {
  // An empty answer tells EfetuaTransacao to leave the client's restrictions alone; credit with
  // toPA, for instance, has no row.
  for (const TRestricoes& r : kRestricoes)
    if (r.Tipo == tipo && r.Operacao == operacao) return r.Texto;
  return {};
}

// Vouchers use this one text whatever their operation, so they need no rows in the table.
const char* const kRestricoesVoucher = "[26;27;28;34;35;36;41;];";

bool SoDigitos(const std::string& t) {
  // The test for empty text is needed because all_of is true for an empty range.
  return !t.empty() && std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isdigit(c); });
}

// The digits as a number; 0 when the text is not one (or too long to be a code).
int Numero(const std::string& t) { return SoDigitos(t) && t.size() <= 9 ? std::stoi(t) : 0; }

std::string DoisDigitos(int n) { return Concat(n < 10 ? "0" : "", std::to_string(n)); }

// The operation's errors of the program's family with "TSITEF.", its name and CR in front; others unchanged.
template <class F>
auto Envolver(const char* operacao, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (Exception& e) {
    e.SetMessage(std::string("TSITEF.") + operacao + "\r" + e.Message());
    throw;
  }
}

}  // namespace

const std::vector<std::string>& TSITEF::TabelaRedesAut() { return kRedesAut; }

std::string TSITEF::NomeRede(const std::string& Codigo) {
  if (Codigo.empty()) return {};
  // The "=" belongs to the comparison so that a code matches only as a whole: "00005" gives
  // "Redecard", while "5" and "0000" give nothing.
  const std::string prefixo = Codigo + "=";
  for (const std::string& linha : kRedesAut)
    if (linha.starts_with(prefixo)) return linha.substr(prefixo.size());
  return {};
}

TSITEF::TSITEF() : fDAZoTEFD(std::make_unique<TDAZoTEFD>()) {
  TDAZoTEFD& c = *fDAZoTEFD;
  c.SetAutoFinalizarCupom(false);
  c.SetMultiplosCartoes(true);
  c.SuportaSaque = false;

  TDAZoTEFDCliSiTef& g = c.TEFCliSiTef();
  g.CodigoLoja = GetConfig("TEF", "CodigoLoja", std::string("00000000"), TConnectionFactory::GetInstance()).AsString();
  const TTEF& tef = TConfigIni::GetInstance().TEF();
  g.EnderecoIP = tef.EnderecoIP();
  g.NumeroTerminal = tef.NumeroTerminal();
  g.PortaPinPad = tef.PortaPinPad();

  // The handlers below capture this, so the object must stay at its address for as long as the
  // component it owns can call them.
  c.OnAguardaResp = [this](const std::string& arquivo, int, bool& interromper) { AguardaResp(arquivo, interromper); };
  // The printer commands do nothing and answer 1, the value that the copy handler below uses for
  // success as opposed to 0.
  c.OnComandaECF = [](TDAZoTEFDOperacaoECF, TDAZoTEFDResp&, int& retorno) { retorno = 1; };
  c.OnComandaECFAbreVinculado = [](const std::string&, const std::string&, double, int& retorno) { retorno = 1; };
  c.OnComandaECFSubtotaliza = [](double, int& retorno) { retorno = 1; };
  c.OnComandaECFImprimeVia = [this](TDAZoTEFDTipoRelatorio tipo, int, const std::vector<std::string>& imagem,
                                    int& retorno) {
    retorno = 1;
    // Other kinds of report are acknowledged with 1 but not kept.
    if (tipo != trGerencial && tipo != trVinculado) return;
    try {
      // Lines are appended, so the copies of a report follow one another. OperacaoAdministrativa
      // empties the list before a new report starts.
      RelatorioTEF.insert(RelatorioTEF.end(), imagem.begin(), imagem.end());
    } catch (...) {
      retorno = 0;
    }
  };
  c.OnExibeMsg = [this](TDAZoTEFDOperacaoMensagem op, const std::string& texto, TModalResult& resultado) {
    ExibeMsg(op, texto, resultado);
  };
  c.OnInfoECF = [this](TDAZoTEFDInfoECF op, std::string& retorno) { InfoECF(op, retorno); };
  g.OnExibeMenu = [](const std::string& titulo, const std::vector<std::string>& opcoes, int& item, bool& voltar) {
    // The window works on a copy, so after a cancel or a step back the caller's item is unchanged.
    // Only IDRETRY sets voltar.
    int escolhido = item;
    const int resultado = DialogosSiTef().Menu(titulo, opcoes, escolhido);
    if (resultado == IDRETRY)
      voltar = true;
    else if (resultado == IDOK)
      item = escolhido;
  };
  g.OnVendaGravada = [this](const TDAZoTEFDResp& resposta) {
    // Recorded transactions carry the last six characters of the NSU, cut in the same way by
    // EfetuaTransacao: "000987654" is found as "987654".
    const std::string controle = Direita(resposta.NSU, 6);
    for (int i = 0; i < fTransacoesEfetuadas.Count(); ++i) {
      const TTransacaoEfetuada& t = fTransacoesEfetuadas[i];
      // The number alone is not enough: the transaction must also belong to a stored sale and not
      // be marked as printed by CCD.
      if (t.VendaGravada && !t.ImpressoCCD && t.NumeroControle == controle) return true;
    }
    return false;
  };
  g.OnObtemCampo = [this](const std::string& titulo, int minimo, int maximo, int tipo,
                          TDAZoTEFDCliSiTefOperacaoCampo operacao, std::string& resposta, bool& digitado,
                          bool& voltar) { ObtemCampo(titulo, minimo, maximo, tipo, operacao, resposta, digitado, voltar); };
}

TSITEF::~TSITEF() = default;

// ---- Host events ----

void TSITEF::AguardaResp(const std::string& Arquivo, bool& Interromper) {
  ITefMensagens* m = Mensagens();
  // Cancelling is offered only in the wait named "23" and only with a message area that has a
  // cancel button. Other waits still process window messages and look at the flag below.
  if (Arquivo == "23" && m && m->TemCancelar()) {
    if (!m->CancelarHabilitado()) {
      bPinPad = true;
      m->HabilitarCancelar(true);
      // Cleared only at the moment the button is enabled, so that an earlier click does not stop
      // this wait. Clearing it on later rounds would lose the operator's click.
      bCancelado = false;
    }
    // The mouse and keyboard have to be released, otherwise the operator could not reach the
    // cancel button.
    if (fDAZoTEFD->TecladoBloqueado()) fDAZoTEFD->BloquearMouseTeclado(false);
  }
  // The operator's click on the cancel button runs here.
  ProcessarMensagens();
  // The flag is set by CancelarOperacao. Interromper is only raised here and never lowered, so a
  // value set by the caller stands.
  if (bCancelado) Interromper = true;
}

void TSITEF::AtualizarPaineis() {
  if (ITefMensagens* m = Mensagens()) {
    // Each panel is visible just while it has text, so setting an empty message hides it.
    m->MostrarPanelOperador(!m->TextoOperador().empty());
    m->MostrarPanelCliente(!m->TextoCliente().empty());
  }
  ProcessarMensagens();
}

void TSITEF::ExibeMsg(int Operacao, const std::string& Texto, int& AModalResult) {
  ITefMensagens* m = Mensagens();
  switch (Operacao) {
    case opmOK: AModalResult = Mensagem(Texto, "TEF", MB_ICONINFORMATION); break;
    case opmYesNo: AModalResult = Mensagem(Texto, "TEF", MB_YESNO + MB_ICONQUESTION); break;
    case opmExibirMsgOperador:
    // Removing takes the same path as showing: the text received replaces the old one, and
    // AtualizarPaineis hides the panel when that text is empty.
    case opmRemoverMsgOperador:
      if (m) m->MensagemOperador(Texto);
      break;
    case opmExibirMsgCliente:
    case opmRemoverMsgCliente:
      if (m) m->MensagemCliente(Texto);
      break;
    default: return;  // opmDestaqueVia: no fiscal printer to highlight a copy on
  }
  AtualizarPaineis();
}

void TSITEF::InfoECF(int Operacao, std::string& RetornoECF) {
  switch (Operacao) {
    // Written with a comma as the decimal mark and no thousands separator.
    case ineSubTotal: RetornoECF = FloatParaTexto(ValorTotal().ToDouble(), ',', ""); break;
    // The answer is 'L' only while OperacaoAdministrativa runs an operation with a report, and 'N'
    // at other times, including payments.
    case ineEstadoECF: RetornoECF = bReimpCancel ? 'L' : 'N'; break;
    case ineTotalAPagar: RetornoECF = '0'; break;
    default: break;
  }
}

void TSITEF::ObtemCampo(const std::string& Titulo, int TamanhoMinimo, int TamanhoMaximo, int TipoCampo,
                        TDAZoTEFDCliSiTefOperacaoCampo Operacao, std::string& Resposta, bool& Digitado,
                        bool& VoltarMenu) {
  // The listed field types are answered from the payment in progress without asking the operator,
  // with values that EfetuaTransacao stored before it started the component. The others go to the
  // field window.
  switch (TipoCampo) {
    case 140:
    // EfetuaTransacao fills this date only for debit with toPA or toPD; for its other payments the
    // answer is empty.
    case 506: Resposta = sData; break;
    case 504:
    case -1: Resposta = "0,00"; break;
    case 505:
    case 511: Resposta = std::to_string(nQtdeParcela); break;
    default: {
      TCampoSiTef campo;
      campo.Titulo = Titulo;
      campo.TamanhoMinimo = TamanhoMinimo;
      campo.TamanhoMaximo = TamanhoMaximo;
      campo.Operacao = Operacao;
      campo.TipoCampo = TipoCampo;
      // The window edits a copy, so text typed before a cancel or a step back does not reach the
      // caller.
      std::string digitado = Resposta;
      const int resultado = DialogosSiTef().Campo(campo, digitado);
      Digitado = resultado == IDOK;
      VoltarMenu = resultado == IDRETRY;
      if (Digitado) Resposta = digitado;
      return;
    }
  }
  // Reached only by the prepared answers, which are reported as typed so that the dialogue goes on
  // with them.
  Digitado = true;
  VoltarMenu = false;
}

// ---- The day ----

bool TSITEF::InicializaDia() {
  return Envolver("InicializaDia", [this] {
    fDAZoTEFD->Inicializar(gpCliSiTef);
    TDAZoTEFDCliSiTef& g = fDAZoTEFD->TEFCliSiTef();
    // The pin pad is asked only once the client is initialised. Its absence leaves out the message
    // but does not change the result.
    if (g.Inicializado() && g.VerificaPresencaPinPad()) g.DefineMensagemPermanentePinPad(ApplicationTitle());
    return g.Inicializado();
  });
}

bool TSITEF::FinalizaDia() {
  return Envolver("FinalizaDia", [this] {
    fDAZoTEFD->DesInicializar(gpCliSiTef);
    return true;
  });
}

bool TSITEF::IdentificacaoAutomacaoComercial(const std::string& NomeAutomacao, const std::string& VersaoAutomacao) {
  return Envolver("IdentificacaoAutomacaoComercial", [&] {
    TDAZoTEFDIdentificacao& id = fDAZoTEFD->Identificacao();
    id.SetNomeAplicacao(ApplicationTitle());
    id.SetVersaoAplicacao(VersaoAutomacao);
    id.SetSoftwareHouse(NomeAutomacao);
    id.SetRazaoSocial(NomeAutomacao);
    // The two entries are appended to the list, not replaced, so each further call adds another
    // pair.
    std::vector<std::string>& parametros = fDAZoTEFD->TEFCliSiTef().ParametrosAdicionais;
    parametros.push_back("ParmsClient=1=" + DadosEmpresa.CNPJ);
    parametros.push_back("2=" + TConfigIni::GetInstance().TEF().CNPJSoftwareHouse());
    return true;
  });
}

// ---- Payments ----

bool TSITEF::EfetuaTransacao(const TTransacao& Transacao) {
  // Without an initialised component nothing is touched, not even the previous control number.
  if (!fDAZoTEFD->Inicializado(gpCliSiTef)) return false;
  bCancelado = false;
  bPinPad = false;
  SetNumControle("");
  nQtdeParcela = 0;
  // Emptied together with the instalments so that ObtemCampo cannot answer a field of this payment
  // with the date of an earlier one.
  sData.clear();

  TDAZoTEFDCliSiTef& g = fDAZoTEFD->TEFCliSiTef();
  std::string indice, restricoes;
  // The kind decides three things that belong together: the client's operation, the index passed
  // to CRT and the restrictions.
  switch (Transacao.Tipo) {
    case ttCredito:
      g.OperacaoCRT = 3;
      indice = "02";
      restricoes = RestricoesDe(ttCredito, Transacao.TipoOperacao);
      break;
    case ttDebito:
      g.OperacaoCRT = 2;
      indice = "01";
      restricoes = RestricoesDe(ttDebito, Transacao.TipoOperacao);
      break;
    case ttVoucher:
      g.OperacaoCRT = 627;
      indice = "03";
      restricoes = kRestricoesVoucher;
      break;
    // Any other kind of card ends here, before the component is called.
    default: return false;
  }
  if (!restricoes.empty()) g.Restricoes = restricoes;
  nQtdeParcela = Transacao.NumeroParcelas;
  if (Transacao.Tipo == ttDebito && Transacao.TipoOperacao == toPA) {
    const TDateParts hoje = DecodeDate(Date());
    const bool dezembro = hoje.month == 12;
    // The first day of next month as day, month and year: June 2024 gives "01072024" and December
    // 2024 gives "01012025".
    sData = "01" + DoisDigitos(dezembro ? 1 : hoje.month + 1) + std::to_string(hoje.year + (dezembro ? 1 : 0));
  } else if (Transacao.Tipo == ttDebito && Transacao.TipoOperacao == toPD) {
    const TDateParts d = DecodeDate(Transacao.Data);
    // The transaction's own date in the same form: 5 March 2025 gives "05032025".
    sData = DoisDigitos(d.day) + DoisDigitos(d.month) + std::to_string(d.year);
  }

  TDAZoTEFDRespostasPendentes& pendentes = fDAZoTEFD->RespostasPendentes();
  // Counted before the payment, because both the document number and the check for a new response
  // depend on the earlier length.
  const int antes = pendentes.Count();
  // Each payment of the sale gets its own document: the library settles one document once, so two payments
  // made in the same second must not share the bare time.
  const std::string documento = g.DocumentoFiscal() + DoisDigitos(antes + 1);
  // With one response already pending, the document ends in "02". ObtemCampo is called back while
  // CRT runs, so the date, instalments and restrictions must be set by now. On false nothing is
  // registered and the control number stays empty.
  if (!fDAZoTEFD->CRT(Transacao.Valor.ToDouble(), indice, documento, 0)) return false;
  // The response this payment appended: after a start-up reload or an exchange the sale's list and the
  // component's pending responses need not have the same length.
  if (pendentes.Count() <= antes) throw EDAZoTEFDErro("Resposta do pagamento aprovado não encontrada");
  const TDAZoTEFDResp& resposta = pendentes.Item(pendentes.Count() - 1);
  // A copy is kept because entries of the pending list can be deleted, as DesfazerPagamento does,
  // while GetDadosNFCe and GetDesconto still need this response.
  RespostaTEF = CriarRespostaTEFD(resposta.TipoGP);
  RespostaTEF->Assign(resposta);
  // The last six characters identify the payment from here on; Confirmacao and DesfazerPagamento
  // compare the same cut. It must be set before the registration, as the undo below relies on it.
  SetNumControle(Direita(RespostaTEF->NSU, 6));

  try {
    RegistrarTransacao(Transacao, RespostaTEF->ImagemComprovante1aVia, RespostaTEF->ImagemComprovante2aVia);
  } catch (const std::exception& e) {
    // Approved at the SiTef but held nowhere here: undone there rather than left to a later end of the sale.
    const std::string erro = e.what();
    // If the undo raises as well, its error reaches the caller and the message below is not built.
    DesfazerPagamento(NumControle());
    throw EDAZoTEFDErro("O pagamento aprovado não pôde ser registrado e foi desfeito no SiTef:\r" + erro);
  }
  return true;
}

bool TSITEF::Confirmacao(TTipoTransacao, const std::string& NumeroControle) {
  return Envolver("Confirmacao", [&] {
    // This covers the whole list of pending transactions, whichever number was given. The second
    // step looks only at backups with this number, and the result is true when it returns none.
    fDAZoTEFD->ConfirmarTransacoesPendentes(true);
    // A confirmation that did not take keeps its backup, also one of an earlier sale or run: sent again.
    return fDAZoTEFD->TEFCliSiTef()
        .FinalizarBackups(true, [&](const TDAZoTEFDResp& r) { return Direita(r.NSU, 6) == NumeroControle; })
        .empty();
  });
}

void TSITEF::DesfazerPagamento(const std::string& NumeroControle) {
  Envolver("DesfazerPagamento", [&] {
    const auto deste = [&](const TDAZoTEFDResp& r) { return Direita(r.NSU, 6) == NumeroControle; };
    TDAZoTEFDRespostasPendentes& pendentes = fDAZoTEFD->RespostasPendentes();
    // Runs from the end because a deletion moves the later entries down one place; counting
    // upwards would skip the entry after each deleted one.
    for (int i = pendentes.Count() - 1; i >= 0; --i)
      if (deste(pendentes.Item(i))) pendentes.Delete(i);
    // The false makes this the undoing counterpart of the call in Confirmacao. The response has
    // left the pending list by now, so a later confirmation of that list does not include it.
    fDAZoTEFD->TEFCliSiTef().FinalizarBackups(false, deste);
  });
}

bool TSITEF::FinalizaTransacao() {
  return Envolver("FinalizaTransacao", [this] {
    // Cancels all that is still pending, not one payment, so payments that should stand must be
    // confirmed first.
    fDAZoTEFD->CancelarTransacoesPendentes();
    return true;
  });
}

bool TSITEF::CancelarOperacao() {
  // Only marks the wish to cancel. AguardaResp picks it up after processing the click and
  // interrupts the wait, which is why the answer here is false.
  bCancelado = true;
  return false;
}

// The discount belongs to the last payment whose response was copied; before the first one it is
// zero.
Currency TSITEF::GetDesconto() { return RespostaTEF ? Currency::FromDouble(RespostaTEF->Desconto) : Currency(); }

TDadosNFCe TSITEF::GetDadosNFCe() {
  return Envolver("GetDadosNFCe", [this] {
    TDadosNFCe d;
    if (RespostaTEF) {
      const TDAZoTEFRespNFCeSAT& n = RespostaTEF->NFCeSAT;
      d.CNPJ = n.CNPJCredenciadora;
      // A brand that is not a number becomes 0 and leaves this method as 99.
      d.Bandeira = Numero(n.Bandeira);
      d.NumeroAutorizacao = n.Autorizacao;
      d.BinCartao = RespostaTEF->BIN;
      // A code without a row gives an empty name, which becomes "Indefinida" further down.
      d.InstituicaoFinanceira = NomeRede(RespostaTEF->Instituicao);
      d.DonoCartao = n.DonoCartao;
      d.DataExpiracao = n.DataExpiracao;
      d.UltimosQuatroDigitos = n.UltimosQuatroDigitos;
    }
    if (d.BinCartao.empty()) d.BinCartao = "000000";
    if (d.DonoCartao.empty()) d.DonoCartao = "Indefinida";
    // Only a four-character value is rearranged. "3006" has 06 below 30, so it becomes "0630" and
    // then "06/30"; "0630" keeps its order and only gets the slash.
    if (d.DataExpiracao.size() == 4) {
      // A year-month value becomes month-year.
      if (Numero(d.DataExpiracao.substr(2, 2)) < Numero(d.DataExpiracao.substr(0, 2)))
        d.DataExpiracao = d.DataExpiracao.substr(2, 2) + d.DataExpiracao.substr(0, 2);
      d.DataExpiracao.insert(2, 1, '/');
    }
    if (d.DataExpiracao.empty()) d.DataExpiracao = "00/00";
    if (d.UltimosQuatroDigitos.empty()) d.UltimosQuatroDigitos = "0000";
    if (d.InstituicaoFinanceira.empty()) d.InstituicaoFinanceira = "Indefinida";
    // Only 1 to 9 pass through as they are; an absent response also ends here with 99.
    if (d.Bandeira < 1 || d.Bandeira > 9) d.Bandeira = 99;
    return d;
  });
}

// ---- Administrative operations ----

bool TSITEF::OperacaoAdministrativa(int Operacao, bool Relatorio) {
  bCancelado = false;
  bPinPad = false;
  if (Relatorio) {
    // Emptied before the operation because its lines are appended; otherwise the previous report
    // would be printed in front of the new one.
    RelatorioTEF.clear();
    bReimpCancel = true;
  }
  // Detaches the message area of an earlier payment; the wait window registers its own. If none is
  // registered, messages are dropped and AguardaResp offers no cancel.
  SetMensagens(nullptr);
  TDAZoTEFDCliSiTef& g = fDAZoTEFD->TEFCliSiTef();
  g.OperacaoADM = Operacao;
  // Restrictions left by the last payment would otherwise still apply to this operation.
  g.Restricoes.clear();
  int resultado = IDCANCEL;
  try {
    // The operation runs to its end inside this call, and the report lines arrive through the copy
    // handler meanwhile, so the operation code and the cleared list must be in place before it.
    resultado = DialogosSiTef().Aguarde(*fDAZoTEFD, *this);
  } catch (...) {
    // Reset on the error path too, or InfoECF would go on answering 'L' during later payments.
    if (Relatorio) bReimpCancel = false;
    throw;
  }
  if (Relatorio) bReimpCancel = false;
  return resultado == IDOK;
}

bool TSITEF::CancelamentoPagamento(const std::string&) {
  return Envolver("CancelamentoPagamento", [this] {
    // The control number given by the caller is not used; what the library needs to know is asked
    // through the menu and field windows.
    const bool ok = OperacaoAdministrativa(200, true);
    // Switched only after success, so that a failed cancellation leaves GetImpressao on the print
    // type it had.
    if (ok) SetTipoImpressao(tiCancelamento);
    return ok;
  });
}

bool TSITEF::ReimpressaoCupom() {
  return Envolver("ReimpressaoCupom", [this] {
    const bool ok = OperacaoAdministrativa(112, true);
    if (ok) SetTipoImpressao(tiReimpressao);
    return ok;
  });
}

bool TSITEF::TransacaoResgatePremio(int, const std::string&) {
  // Runs without a report, so the lines in RelatorioTEF and the print type stay as they were.
  return Envolver("TransacaoResgatePremio", [this] { return OperacaoAdministrativa(110, false); });
}

std::vector<std::string> TSITEF::GetImpressao(const std::string& NumeroControle) {
  // For cancellations and reprints the number is ignored and the lines of the last report are
  // returned.
  if (TipoImpressao() != tiVenda) return RelatorioTEF;
  for (int i = 0; i < fTransacoesEfetuadas.Count(); ++i) {
    const TTransacaoEfetuada& t = fTransacoesEfetuadas[i];
    // The first transaction with this number supplies the lines, its first copy followed directly
    // by its second. An unknown number gives an empty list.
    if (t.NumeroControle != NumeroControle) continue;
    std::vector<std::string> linhas = t.Comprovante1Via;
    linhas.insert(linhas.end(), t.Comprovante2Via.begin(), t.Comprovante2Via.end());
    return linhas;
  }
  return {};
}
