/*
 * Takes a sale from the finish button to its issued document: checks, payment dialog, storing,
 * issue as NFC-e, CF-e or non-fiscal sale, then printing, TEF confirmation and a cleared screen.
 * Payments are taken before the document is issued, so early stops undo them through DesfazerTEF,
 * while a document that was or may have been issued keeps them. fCFe and fSessaoCFeNaoLido survive
 * a failed press and steer the next one to writing the sale or asking the device instead of
 * sending again; Esquecer drops them once the sale is over. The order of commits and rollbacks
 * decides what a restart finds.
 */
#include "sale/finalizar_venda_balcao.h"

#include <exception>
#include <optional>
#include <utility>

#include "base/config_ini.h"
#include "base/dialogs.h"
#include "base/text_routines.h"
#include "base/validation.h"
#include "base/value_helpers.h"
#include "database/program_state.h"
#include "database/sat_service.h"
#include "database/sql_helpers.h"
#include "database/tef_service.h"
#include "emission/builder/raiz_xml.h"
#include "emission/builder/requisitos_nfce.h"
#include "emission/emissor_nfe.h"
#include "emission/emissor_nfe_factory.h"
#include "entities/pessoa_dto.h"
#include "platform/db/query.h"
#include "platform/rtl/busy_cursor.h"
#include "platform/rtl/message_box_codes.h"
#include "platform/rtl/text.h"
#include "sale/finalizacao_venda.h"
#include "sale/sessoes_sat.h"
#include "sale/venda.h"
#include "sat/sat_config.h"

namespace {

const char* const kLimiteNFCe =
    "Segundo a Nota Técnica  (NT 2013.005, pág 93)  disponibilizada\r"
    "pela  Sefaz,  não é permitido que seja emitida uma NFC-e com o\r"
    "valor superior a R$10.000,00 sem que seja informado o Endereço\r"
    "do destinatário.";
const char* const kLimiteCFe =
    "A Secretária  da Fazenda  definiu  que na  emissão de CFe, o\r"
    "Valor Máximo  permitido  é de  R$ 10.000,00 (dez mil reais).\r"
    "Nessa situação,  quando o  Valor da Venda for maior ou igual\r"
    "a R$ 10.000,00, a emissão de CFe está vedada, porém, pode-se\r"
    "substituir a  emissão de CFe  por  Nota Fiscal, 1 ou 1-A, ou\r"
    "Nota Fiscal Eletrônica - NF-e, modelo 55.";
const char* const kStatusImpressora = "Status do componente Impressora";
const char* const kStatusIntegrador = "Status do componente Integrador";
const char* const kDelivery = "Delivery Web";
// The marketplace order kind of this system; the Parts keep it at 0.
constexpr int kIdQmc = 0;

bool Ativo(const std::string& grupo, const std::string& chave, bool padrao, db::TConnection& c) {
  return GetConfig(grupo, chave, Variant(padrao), c).AsBoolean();
}

// Punctuation is dropped first and the digit count then picks the check: "123.456.789-09" leaves
// 11 digits and goes to the CPF check, 14 digits go to the CNPJ check. Any other count is invalid,
// an empty field included, so callers test for empty first where the document is optional.
bool DocumentoValido(const std::string& campo) {
  const std::string n = SomenteNumeros(campo);
  if (n.size() == 11) return ValidarCPF(n);
  if (n.size() == 14) return ValidarCNPJ(n);
  return false;
}

// 0 stands for no device here: the callers take any other value as CF-e being available.
int EquipamentoSAT() { return TConfigSATBlo::GetInstance().Sat().EquipamentoSAT(); }

}  // namespace

TFinalizarVendaBalcao::TFinalizarVendaBalcao(IJanelaFinalizacao& janela, db::TConnection& conector)
    : fJanela(janela), fConector(conector) {}

TFinalizarVendaBalcao::~TFinalizarVendaBalcao() = default;

// Must run only when the sale is over. Clearing fCFe or the unread session earlier would let the
// next press send the same sale to the device again. The payment lines go here too, since the sale
// refers to them without owning them.
void TFinalizarVendaBalcao::Esquecer() {
  fCFe.reset();
  fSessaoCFeNaoLido = 0;
  fSessaoGravada.reset();
  fImprimirCFe = false;
  fLinhas.reset();
}

// The NFC-e setting wins when a SAT device is configured as well; FinalizarVenda picks its
// starting type in the same order.
TTipoEmissaoDocumento TFinalizarVendaBalcao::TipoEmissaoPadrao() const {
  if (Ativo("NFCe", "ativado", false, fConector)) return NFCe;
  if (EquipamentoSAT() != 0) return CFe;
  return dNaoFiscal;
}

// FinalizarVenda may change the window's type for a single sale, for instance to non-fiscal; this
// puts the configured one back for the next.
void TFinalizarVendaBalcao::Restaurar() { fJanela.SetTipoEmissao(TipoEmissaoPadrao()); }

void TFinalizarVendaBalcao::Erro(const std::string& texto) { Mensagem(texto, fJanela.Caption(), MB_ICONERROR); }

void TFinalizarVendaBalcao::Info(const std::string& texto) {
  Mensagem(texto, fJanela.Caption(), MB_ICONINFORMATION);
}

// The marks are set on the sale's data before FinalizarVenda runs, so that they are already in
// place when its steps store the sale.
void TFinalizarVendaBalcao::btnFinalizarVendaClick() {
  if (Ativo("Scanntech", "Ativado", false, fConector)) {
    TVendaDto& dados = fJanela.Venda().GetDados();
    dados.EnvioScanntech = 'P';
    dados.EnviadoScn = 'N';
  }
  FinalizarVenda();
}

bool TFinalizarVendaBalcao::TemTiposPgto() {
  db::TQuery q(fConector, "SELECT 1 FROM tipo_pg LIMIT 1");
  q.Open();
  return !q.Eof();
}

// The first refusal that matches is the one shown. The bounds differ: at exactly 10.000,00 the
// NFC-e rule lets the sale through and the CF-e rule refuses it, while 999.999,00 still passes the
// general limit and 999.999,01 does not. A customer counts as registered only with an id other
// than 0, so a name typed at the counter does not lift the NFC-e limit.
bool TFinalizarVendaBalcao::LimitesOk(bool nfce, bool sat) {
  const TVendaDto& dados = fJanela.Venda().GetDados();
  const Currency total = dados.GetTotal(true, true, true);
  const bool registrado = dados.Cliente && dados.Cliente->Idpessoa() != 0;
  const char* recusa = nullptr;
  if (nfce && total > Currency(10000) && !registrado)
    recusa = kLimiteNFCe;
  else if (sat && total >= Currency(10000))
    recusa = kLimiteCFe;
  else if (total > Currency(999999))
    recusa = "O valor da venda não deve ultrapassar 999.999,00";
  if (!recusa) return true;
  Info(recusa);
  return false;
}

// Checks the consumer fields and copies them into the sale as it goes. A registered customer only
// has the typed document checked, an unregistered one takes the typed data, and without a customer
// object only the note and the voucher number are read. A refusal focuses the field at fault; what
// was copied before it stays in the sale.
bool TFinalizarVendaBalcao::ConsumidorOk() {
  TVendaDto& dados = fJanela.Venda().GetDados();
  const TCamposConsumidor campos = fJanela.CamposConsumidor();
  const std::string cpf = Trim(campos.CpfCnpj);
  auto recusar = [&](const char* texto, TCampoConsumidor campo) {
    Erro(texto);
    fJanela.FocarCampo(campo);
    return false;
  };
  TPessoaDto* cliente = dados.Cliente;
  if (cliente && cliente->Idpessoa() != 0) {
    if (!cpf.empty() && !DocumentoValido(cpf)) return recusar("CPF/CNPJ Inválido.", TCampoConsumidor::CpfCnpj);
  } else if (cliente) {
    const std::string nome = Trim(campos.Nome);
    if (!nome.empty()) {
      if (!cpf.empty() && !DocumentoValido(cpf)) return recusar("CPF/CNPJ Inválido.", TCampoConsumidor::CpfCnpj);
      cliente->Razaosocial = nome;
      if (!cpf.empty()) cliente->Cpfcnpj = SomenteNumeros(cpf);
    }
    // The address is demanded only once a city is set. The trimmed copies serve the checks, so a
    // field holding nothing but spaces counts as empty.
    if (!cliente->Codcidade.empty()) {
      const std::string bairro = Trim(campos.Bairro), rua = Trim(campos.Logradouro), numero = Trim(campos.Numero);
      if (bairro.size() < 2) return recusar("Informe o bairro.", TCampoConsumidor::Bairro);
      if (rua.size() < 2) return recusar("Informe o logradouro.", TCampoConsumidor::Logradouro);
      if (numero.empty()) return recusar("Informe o número.", TCampoConsumidor::Numero);
      cliente->Bairro = campos.Bairro;
      cliente->Logradouro = campos.Logradouro;
      cliente->Numero = campos.Numero;
    }
  }
  // An empty note, or a voucher number that is not positive, leaves the value the sale already
  // has.
  const std::string obs = Trim(campos.Obs);
  if (!obs.empty()) dados.Obs = obs;
  const int32_t vale = THelperString::ToIntegerDef(Trim(campos.Vale));
  if (vale > 0) dados.Vale = vale;
  return true;
}

// ServicoTef is used without a null test, relying on TEFAtivo being true only when the program has
// the service.
void TFinalizarVendaBalcao::DesfazerTEF() {
  if (!TFinalizacaoVenda::TEFAtivo()) return;
  // An earlier recorded sale's payment still unconfirmed would be undone with this sale's by the end of the cycle.
  const std::string naoConfirmados = ServicoTef->LiberarParaNovaVenda(true);
  if (!naoConfirmados.empty()) Mensagem(ATEF::AvisoPagamentosNaoConfirmados(naoConfirmados), "TEF", MB_ICONERROR);
}

// A press has three ways in: a CF-e already bound to the sale is only written, an unread session
// is asked of the device, and anything else goes through the whole sequence. The first two skip
// checks and payment dialog because the payments of the earlier press still stand.
void TFinalizarVendaBalcao::FinalizarVenda() {
  TVenda& venda = fJanela.Venda();
  TVendaDto& dados = venda.GetDados();
  if (fCFe) {
    // The sale already has its CF-e: only the writing is left.
    const bool tefEmUso = TFinalizacaoVenda::TemTransacoesTEF();
    // On failure fCFe stays set, so the next press comes back to this branch.
    if (!GravarCFe()) return;
    Fechar(CFe, nullptr, fCFe->Chave, std::to_string(fCFe->NumCFe), tefEmUso, fImprimirCFe);
    return;
  }
  if (fSessaoCFeNaoLido > 0) {
    // The device may hold this sale's CF-e: it is asked for it, never sent a second sale.
    const bool tefEmUso = TFinalizacaoVenda::TemTransacoesTEF();
    EmitirCFe(tefEmUso, fImprimirCFe);
    FecharStatus();
    return;
  }
  // A stored sale whose CF-e session outlived an earlier run of the program: its session decides, after the
  // finish dialog has taken the payments again.
  fSessaoGravada = fCFe ? std::nullopt : TSessoesSAT(fConector).DaVenda(dados.IdVenda);
  // Nothing to charge ends the press without a message. The fee counts too: a total of 0 with a
  // fee of 5,00 goes on.
  if (dados.GetTotal(true, true, true) + fJanela.Fechamento().ValorTaxa == 0) return;
  if (dados.Tipo == "ESP") dados.Tipo = "NOR";
  if (!TemTiposPgto()) {
    Info("Cadastre os tipos de Pgto. antes de finalizar a venda.");
    return;
  }
  const bool nfce = Ativo("NFCe", "ativado", false, fConector);
  const bool sat = EquipamentoSAT() != 0;
  TTipoEmissaoDocumento tipo = nfce ? NFCe : sat ? CFe : dNaoFiscal;
  // Without a stock movement no fiscal document can be based on the sale, so it goes on as
  // non-fiscal whatever the settings say.
  if (!venda.CriarMovimentacao()) tipo = dNaoFiscal;
  fJanela.SetTipoEmissao(tipo);
  // Runs on every exit from here on, exceptions included, so each early return closes the status
  // window and restores the type. It also runs after Fechar, which may have called Sair, so the
  // window object must still be alive when this method returns.
  struct TRestaurar {
    TFinalizarVendaBalcao& f;
    ~TRestaurar() {
      FecharStatus();
      f.Restaurar();
    }
  } restaurar{*this};

  // These checks and the stock check come before the payment dialog, so that a refusal here never
  // has a card payment to undo.
  if (!LimitesOk(nfce, sat) || !ConsumidorOk()) return;
  const TReturnBoolean estoque = venda.VerificarEstoque();
  if (estoque.HasError) {
    Info(estoque.Mensage);
    return;
  }

  // Works on a copy of the window's request: the customer's discount, applied only on a Yes, holds
  // for this attempt alone.
  TPedidoFechamento pedido = fJanela.Fechamento();
  const TPessoaDto* cliente = dados.Cliente;
  if (cliente && cliente->Idpessoa() != 0 && cliente->pDesconto > 0 &&
      Mensagem("Cliente tem um desconto pré-cadastrado, deseja aplicar na venda?", fJanela.Caption(),
               MB_ICONQUESTION | MB_YESNO, false) == IDYES)
    pedido.DescontoCliente = cliente->pDesconto;
  std::unique_ptr<TListaFormaPgto> linhas = fJanela.FecharVenda(pedido);
  // Null means the dialog handed no payments over, and the attempt ends with the sale still on the
  // screen.
  if (!linhas) return;
  // Kept in a member because the sale goes on referring to these lines after this method returns,
  // when a CF-e is written on a later press.
  fLinhas = std::move(linhas);

  // From here a stop before the document was issued undoes the card payments of this attempt.
  const bool tefEmUso = TFinalizacaoVenda::TemTransacoesTEF();
  bool imprimir = false;
  try {
    // With the setting on, the receipt is printed and the question is never asked.
    imprimir = TConfigIni::GetInstance().ImpComprovante() ||
                          Mensagem("Deseja Imprimir o comprovante?", fJanela.Caption(), MB_ICONQUESTION | MB_YESNO,
                                   false) == IDYES;
    // Under this setting a fiscal document is issued only for a sale that is printed; answering No
    // makes the sale non-fiscal.
    if ((tipo == NFCe || tipo == CFe) && !imprimir && Ativo("InfoGeral", "EmitirSomenteImprimirVenda", false, fConector))
      tipo = dNaoFiscal;
    fJanela.SetTipoEmissao(tipo);

    // The emitter and its settings are checked before PreFinalizar writes anything, so a
    // configuration problem costs only the undoing of the card payments. Each failure in this
    // block returns instead of throwing, and so has to call DesfazerTEF itself.
    nfe::TEmissorNFe* emissor = nullptr;
    if (tipo == NFCe) {
      try {
        emissor = nfe::TEmissorNFeFactory::GetEmissorNFe(nfe::toNFCe, fConector, nfe::toEmissao);
      } catch (const std::exception& e) {
        Erro(e.what());
        DesfazerTEF();
        return;
      }
      if (!emissor) {
        DesfazerTEF();
        return;
      }
      // Named here rather than by the schema's text on an empty tag once the note is built.
      if (const std::optional<std::string> falta = nfe::ConfiguracaoNFCePendente(fConector)) {
        Erro(*falta);
        DesfazerTEF();
        return;
      }
    }

    TBusyCursor ampulheta;
    // Rollback clears the database side of a failed step and EsquecerFinalizacao the sale's own
    // memory of it; with just one of them the two would disagree on the next attempt.
    const TReturnBoolean pre = venda.PreFinalizar(tipo);
    if (pre.HasError) {
      // Whatever the failed step wrote goes, so that the next attempt starts clean.
      fConector.Rollback();
      venda.EsquecerFinalizacao();
      Erro(pre.Mensage);
      DesfazerTEF();
      return;
    }
    // A partly paid sale gets no fiscal document yet. PreFinalizar has already run with the type
    // chosen before.
    if (venda.GetPagamentoParcial()) tipo = dNaoFiscal;
    // Committed before anything is sent, so that a failure while issuing finds the sale already
    // stored.
    fConector.Commit();

    // NFC-e and non-fiscal sales report the delivery status here; a CF-e sale does so in
    // GravarCFe, once the sale is written.
    switch (tipo) {
      case NFCe:
        AtualizarStatusDelivery();
        fConector.Commit();
        EmitirNFCe(*emissor, tefEmUso, imprimir);
        return;
      case CFe:
        // Kept for a later press, which resumes this CF-e without asking about the receipt again.
        fImprimirCFe = imprimir;
        EmitirCFe(tefEmUso, imprimir);
        return;
      default:
        AtualizarStatusDelivery();
        fConector.Commit();
        break;
    }
  } catch (...) {
    FecharStatus();
    // With a CF-e bound or a session unread the device has issued the sale or may have, so the
    // payments must stand; otherwise they are undone before the exception goes on to the caller.
    if (!fCFe && fSessaoCFeNaoLido == 0) DesfazerTEF();
    throw;
  }
  // Only non-fiscal sales get here, hence the empty key and number and the null emitter.
  Fechar(tipo, nullptr, "", "", tefEmUso, imprimir);
}

// Builds the note, reads it back, checks the business rules and sends it. Failures that leave no
// doubt go to FalhaNFCe, which may offer to cancel the sale; a note that may be authorised goes to
// NFCePendente, which never does.
void TFinalizarVendaBalcao::EmitirNFCe(nfe::TEmissorNFe& emissor, bool tefEmUso, bool imprimir) {
  TVenda& venda = fJanela.Venda();
  TRaizXML xml(fConector, &nfe::TEmissorNFe::GetDAZoNFe());
  xml.SetMovimentacao(venda.GetIdMovimentacao());
  // A note that could not be built is an NFC-e still to be issued, not a finished one.
  std::string motivo;
  // Salvar may fail by returning false as well as by throwing; in the first case the reason stays
  // empty.
  bool salvo = false;
  try {
    salvo = xml.Salvar();
  } catch (const std::exception& e) {
    motivo = e.what();
  }
  if (!salvo) return FalhaNFCe(motivo, tefEmUso);
  const TReturnBoolean lido = emissor.LerArquivoXML(xml.FileName());
  if (lido.HasError) return FalhaNFCe(lido.Mensage, tefEmUso);
  std::string erros;
  if (!emissor.ValidarRegrasdeNegocios(erros)) return FalhaNFCe(erros, tefEmUso);
  TReturnBoolean envio = emissor.Enviar(1, false, true);
  if (envio.HasError) {
    // Only a status SEFAZ sent settles a failure; after a lost answer the key is consulted.
    if (!emissor.DuplicidadeNFe() && !emissor.PodeEstarAutorizada()) return FalhaNFCe(envio.Mensage, tefEmUso);
    // The answer to this query replaces that of the sending: if it reports no error, the note is
    // closed below like one accepted at once.
    envio = emissor.VerificarNFe();
    if (envio.HasError) {
      // SEFAZ may hold it authorised: the sale is never cancelled here, it stays to be issued.
      if (emissor.PodeEstarAutorizada()) return NFCePendente(envio.Mensage, tefEmUso);
      return FalhaNFCe(envio.Mensage, tefEmUso);
    }
  }
  std::string chave, numero;
  // The note is authorised by now, so an error in this block is shown and the sale is still
  // closed, with key and number empty if they were not read yet.
  Proteger([&] {
    emissor.GravarXML("");
    TMovimentacaoBlo& mov = venda.GetMovimentancaoBlo();
    mov.Finalizar(venda.GetIdMovimentacao());
    // Committed before the e-mail goes out, so a slow or failed mail cannot affect the stored
    // note.
    fConector.Commit();
    const TMovimentacao& m = mov.Select(venda.GetIdMovimentacao());
    chave = m.ChaveNfe;
    numero = std::to_string(m.NumNf);
    // Leaves only the lambda; Fechar still runs.
    if (m.Emial.empty()) return;
    bool enviado = false;
    try {
      enviado = !emissor.EnviarEmail("", m.Emial).HasError;
    } catch (const std::exception&) {
    }
    // A refused and a thrown mail failure end in the same notice.
    if (!enviado)
      Info("Não foi possível enviar o arquivo XML por email.\rVerifique suas configurações para envio de emails.");
  });
  Fechar(NFCe, &emissor, chave, numero, tefEmUso, imprimir);
}

// Tries the cheapest proof of a CF-e first: one stored with its key, then the unread session, and
// only then a new sending. Whichever succeeds leaves its data in cfe, which is bound to the sale
// before it is written.
void TFinalizarVendaBalcao::EmitirCFe(bool tefEmUso, bool imprimir) {
  TVenda& venda = fJanela.Venda();
  MostrarStatus(EquipamentoSAT() == 2 ? kStatusIntegrador : "Status do componente SAT/MFe", "Emitindo CF-e...");
  // Thrown rather than shown, so that on a first attempt the catch in FinalizarVenda undoes the
  // card payments.
  if (!ServicoSat) throw Exception("Serviço SAT não configurado.");
  sat::TSATDto& cfe = venda.GetSAT();
  TSessoesSAT sessoes(fConector);
  bool emitido = false;
  // Taken out of the member as it is read, so the stored session is used once and later presses go
  // by fCFe and fSessaoCFeNaoLido.
  if (const std::optional<TSessaoSAT> gravada = std::exchange(fSessaoGravada, std::nullopt)) {
    if (!gravada->Chave.empty()) {
      // Issued in an earlier run and asked of the device then: only the writing is left.
      cfe.Chave = gravada->Chave;
      cfe.NumCFe = gravada->NumCFe;
      cfe.NumSerie = gravada->NumSerie;
      emitido = true;
    } else {
      // A session stored without a key has no known outcome, so it goes through the query below
      // like one left unread in this run.
      fSessaoCFeNaoLido = gravada->Sessao;
    }
  }
  if (!emitido && fSessaoCFeNaoLido > 0) {
    // Three outcomes: true means the CF-e was recovered; false with a session still unread means
    // the doubt remains and nothing may be sent; false without one means the device holds no CF-e
    // for it.
    emitido = ServicoSat->RecuperarVenda(cfe, fSessaoCFeNaoLido);
    if (!emitido && ServicoSat->SessaoVendaNaoLida() > 0) {
      fImprimirCFe = imprimir;
      return CFeNaoLido();
    }
    fSessaoCFeNaoLido = 0;
    if (!emitido) {
      // The session holds no CF-e: the device never issued this sale, which may now be sent.
      if (const std::optional<TSessaoSAT> s = sessoes.DaVenda(venda.GetDados().IdVenda)) sessoes.Apagar(s->Id);
      // Commits the removal of the old session before a new one is registered for the same sale.
      fConector.Commit();
    }
  }
  if (!emitido) {
    // Registered before the sending, so that if the program stops while the device works, the next
    // run finds a session to ask about.
    sessoes.RegistrarAntesDeEnviar(*ServicoSat, 'V', venda.GetDados().IdVenda, "");
    if (!ServicoSat->EnviarVenda(cfe)) {
      // An unread session after a failed sending is not a refusal: the number is kept and the next
      // press asks instead of sending.
      if (const int sessao = ServicoSat->SessaoVendaNaoLida(); sessao > 0) {
        fSessaoCFeNaoLido = sessao;
        fImprimirCFe = imprimir;
        return CFeNaoLido();
      }
      // The device's verdict: nothing was issued, the session and the sale stored for it go.
      if (const std::optional<TSessaoSAT> s = sessoes.DaVenda(venda.GetDados().IdVenda)) sessoes.Apagar(s->Id);
      venda.DesfazerGravacaoCFe();
      fConector.Commit();
      const TResposta resposta = ServicoSat->GetResposta();
      FecharStatus();
      Erro("Erro ao Emitir CFe\r" + std::to_string(resposta.CodigoDeRetorno) + " - " + resposta.MensagemRetorno);
      DesfazerTEF();
      return;
    }
  }
  if (cfe.NumCFe == 0 || cfe.Chave.empty()) {
    FecharStatus();
    Erro("Erro ao Emitir CFe\rDados do CFe inválido.");
    DesfazerTEF();
    return;
  }
  // Bound from here: a failed writing must never lead to a second CF-e of this sale.
  fCFe = TCFeVinculado{cfe.NumCFe, cfe.Chave, Now()};
  // A false return leaves fCFe bound and the payments untouched; GravarCFe has already told the
  // operator.
  if (!GravarCFe()) return;
  Fechar(CFe, nullptr, fCFe->Chave, std::to_string(fCFe->NumCFe), tefEmUso, imprimir);
}

// Changes nothing but the status window: session number, payments and screen stay, and that is
// what leads the next press to the query.
void TFinalizarVendaBalcao::CFeNaoLido() {
  FecharStatus();
  Erro("CF-e emitido, não lido (sessão " + std::to_string(fSessaoCFeNaoLido) +
       "): o SAT/MFe pode ter emitido o CF-e desta venda, mas nem a resposta nem a consulta da sessão puderam ser "
       "lidas. Os pagamentos foram mantidos. Finalize novamente para consultar o SAT/MFe; nenhuma nova venda será "
       "enviada.");
}

// Stores the sale of a CF-e that already exists, so failure never undoes it: fCFe remains and the
// method can be repeated. It sets the CF-e type itself because a repeated press comes straight
// here, past the choice of type in FinalizarVenda.
bool TFinalizarVendaBalcao::GravarCFe() {
  TVenda& venda = fJanela.Venda();
  fJanela.SetTipoEmissao(CFe);
  TReturnBoolean r;
  // An exception is turned into an ordinary error result, so both kinds of failure share the
  // recovery below.
  try {
    r = venda.Finalizar(CFe);
  } catch (const std::exception& e) {
    r.HasError = true;
    r.Mensage = e.what();
  }
  TSessoesSAT sessoes(fConector);
  const std::optional<TSessaoSAT> sessao = sessoes.DaVenda(venda.GetDados().IdVenda);
  // Removed in the same transaction as the sale's writing, both made final by the commit below;
  // while the sale is unwritten the session must remain.
  if (sessao && !r.HasError) sessoes.Apagar(sessao->Id);
  if (r.HasError) {
    FecharStatus();
    // The rollback comes before Vincular, otherwise it would take the link between session and
    // CF-e away again. A session that already has its key needs no second link.
    fConector.Rollback();
    venda.EsquecerFinalizacao();
    // The CF-e stays with its session, so that a restart too only writes the sale.
    if (sessao && sessao->Chave.empty()) {
      Proteger([&] { sessoes.Vincular(sessao->Id, venda.GetSAT()); });
    }
    Erro(r.Mensage + "\rCF-e " + std::to_string(fCFe->NumCFe) + " emitido. Finalize novamente para gravar a venda.");
    // Needed here because a repeated press returns before the restoring guard of FinalizarVenda
    // exists.
    Restaurar();
    return false;
  }
  AtualizarStatusDelivery();
  fConector.Commit();
  FecharStatus();
  return true;
}

// Cancelling is offered only when no TEF payment was taken; with one, the sale is kept as pending
// so that the payment keeps its sale.
void TFinalizarVendaBalcao::FalhaNFCe(const std::string& motivo, bool tefEmUso) {
  const std::string m1 = "Ocorreu um erro ao emitir NFCe";
  FecharStatus();
  if (kIdQmc == 0 && !tefEmUso) {
    if (Mensagem(m1 + "\r" + motivo + "\rDeseja cancelar a operação?", fJanela.Caption(),
                 MB_ICONQUESTION | MB_YESNO) == IDYES) {
      fJanela.Venda().CancelarVenda();
      fConector.Commit();
      Restaurar();
      fJanela.LimparTela();
      Esquecer();
      return;
    }
  }
  // After a No the reason has already been shown, so an empty notice is passed and only the hint
  // on where to issue appears; with TEF in use this is the first time the operator sees the
  // reason.
  NFCePendente(kIdQmc > 0 || tefEmUso ? m1 + "\r" + motivo : "", tefEmUso);
}

// The sale stays stored without its note, so its card payments are confirmed, not undone, and the
// screen is freed for the next sale.
void TFinalizarVendaBalcao::NFCePendente(const std::string& aviso, bool tefEmUso) {
  const std::string m3 = "Vá em Estoque >> Saída no Estoque, para emitir o NFCe pendente.";
  FecharStatus();
  Info(aviso.empty() ? m3 : aviso + "\r" + m3);
  Proteger([&] { ImprimirConfirmarTEF(tefEmUso); });
  fConector.Commit();
  Restaurar();
  fJanela.LimparTela();
  Esquecer();
}

// For steps after the point of no return: the error is shown and the caller carries on. Only
// exceptions derived from std::exception are held back.
void TFinalizarVendaBalcao::Proteger(const std::function<void()>& passo) {
  try {
    passo();
  } catch (const std::exception& e) {
    FecharStatus();
    Erro(e.what());
  }
}

// Each step is protected on its own, so a printer failure does not keep the TEF payments from
// being confirmed. Esquecer comes after the steps that read the payment lines, and Sair comes
// last.
void TFinalizarVendaBalcao::Fechar(TTipoEmissaoDocumento tipo, nfe::TEmissorNFe* emissor, const std::string& chave,
                                   const std::string& numero, bool tefEmUso, bool imprimir) {
  TVenda& venda = fJanela.Venda();
  Proteger([&] { RespostaFiscal(chave, numero); });
  if (imprimir) Proteger([&] { Imprimir(tipo, emissor); });
  Proteger([&] { ImprimirConfirmarTEF(tefEmUso); });
  if (Ativo("vendas", "habilitarPromissoria", false, fConector)) Proteger([&] { venda.ImprimirPromissoria(); });
  FecharStatus();
  Restaurar();
  fJanela.LimparTela();
  Esquecer();
  if (fJanela.FecharAoFinalizar()) fJanela.Sair();
}

void TFinalizarVendaBalcao::RespostaFiscal(const std::string& chave, const std::string& numero) {
  TVenda& venda = fJanela.Venda();
  if (!fJanela.Fechamento().MFe || !venda.GetVFPe() || !ServicoSat) return;
  // The setting defaults to sending later, so the answer goes out now only where it was turned
  // off.
  if (Ativo("SAT", "TransmitirVFPePosteriormente", true, fConector)) return;
  TListaFormaPgto* linhas = venda.GetListaFormaPgto();
  if (!linhas) return;
  for (TFormaPgtoDto* linha : *linhas) {
    if (linha->Valor == 0) continue;
    MostrarStatus(kStatusIntegrador, "Transmitindo Resposta Fiscal VFP-e...");
    // A line without a payment id has no payment the answer could refer to.
    if (linha->IdPagamento.empty()) continue;
    std::string retorno;
    // A refusal is shown and the next line is still tried.
    if (!ServicoSat->RespostaFiscal(linha->IdPagamento, chave, linha->NumeroControle, linha->NumeroAutorizacaoRede,
                                    std::to_string(linha->IdBandeira), linha->InstituicaoFinanceira, "", numero,
                                    retorno))
      Info(retorno);
  }
  FecharStatus();
}

void TFinalizarVendaBalcao::Imprimir(TTipoEmissaoDocumento tipo, nfe::TEmissorNFe* emissor) {
  TVenda& venda = fJanela.Venda();
  MostrarStatus(kStatusImpressora, "Imprimindo Venda...");
  if (tipo == NFCe && emissor)
    emissor->Imprimir();
  else if (tipo == CFe && ServicoSat)
    ServicoSat->ImprimirCFe("");
  else if (tipo == dNaoFiscal)
    venda.Imprimir();
  if (!Ativo("Troca", "Ativado", false, fConector)) return;
  // Starts at 0 so that the question is asked at least once; an answer of 0 brings it back, and 2
  // prints two slips.
  int vias = 0;
  while (vias < 1) vias = InputNumero("Qtde vias de troca", "Digite a quantidade de vias de troca para impressão.", 1);
  for (int i = 0; i < vias; ++i) venda.ImprimirTroca();
}

// Prints the card receipts, marks the payments as belonging to a stored sale, confirms them and
// then ends the TEF cycle. That order matters, since ending the cycle with a payment unconfirmed
// would undo it.
void TFinalizarVendaBalcao::ImprimirConfirmarTEF(bool tefEmUso) {
  if (!tefEmUso || !ServicoTef) return;
  TVenda& venda = fJanela.Venda();
  TListaTransacoesEfetuadas& lista = ServicoTef->GetTransacoesEfetuadas();
  // A pass that ends with r.Value false starts again from the first transaction, so receipts
  // already printed come out again. A list with nothing to print ends after one pass.
  for (bool impresso = false; !impresso;) {
    impresso = true;
    for (int i = 0; i < lista.Count(); ++i) {
      // A payment of an earlier sale kept unconfirmed had its receipts printed with that sale.
      if (lista[i].VendaGravada) continue;
      MostrarStatus(kStatusImpressora, "Imprimindo TEF...");
      const TReturnBoolean r = venda.ImprimirTEF(lista[i].NumeroControle);
      impresso = r.Value;
      if (r.HasError) {
        FecharStatus();
        break;
      }
    }
  }
  // From here on the sale holds these payments: a restart or the next sale confirms them, never undoes them.
  for (int i = 0; i < lista.Count(); ++i) lista[i].VendaGravada = true;
  // Saved before the confirmation, so that if the program stops in between, the file already shows
  // the payments as belonging to a sale.
  if (lista.Count() > 0) lista.GravarArquivo();
  const std::string naoConfirmados = ServicoTef->ConfirmarPagamentosGravados();
  if (!naoConfirmados.empty()) {
    // Ending the cycle now would undo at the manager a payment this sale holds as received.
    FecharStatus();
    Erro("O gerenciador TEF não confirmou o pagamento com cartão:" + naoConfirmados +
         "\rA transação continua pendente no arquivo de transações do TEF; a confirmação será repetida na próxima "
         "venda ou ao reiniciar o programa. Confira o pagamento no gerenciador TEF antes de liberar o cliente.");
    return;
  }
  // Without transactions there is no cycle to end.
  if (lista.Count() == 0) return;
  std::string erro;
  bool finalizado = false;
  try {
    finalizado = ServicoTef->FinalizaTransacao();
  } catch (const std::exception& e) {
    erro = e.what();
  }
  // Reached by a false return, where the text ends in a full stop, or by an exception, whose text
  // follows a colon. The payments are already confirmed, so the operator is only told.
  if (!finalizado) {
    FecharStatus();
    Erro("O gerenciador TEF não encerrou a transação" + (erro.empty() ? std::string(".") : ":\r" + erro) +
         "\rOs pagamentos foram confirmados; confira-os no gerenciador TEF.");
  }
}

// Applies only to sales with status 6 and a delivery type of 0 or more. Errors are shown and go no
// further, so a failed delivery update does not keep the callers from their commit.
void TFinalizarVendaBalcao::AtualizarStatusDelivery() {
  const TVendaDto& dados = fJanela.Venda().GetDados();
  if (static_cast<int>(dados.Status) != 6 || dados.TpDeliveryWeb < 0) return;
  try {
    TReturnBoolean r;
    fJanela.DespacharStatusDelivery(dados.TpDeliveryWeb, dados.CorrelationId, r);
    if (r.HasError) Mensagem(r.Mensage, kDelivery, MB_ICONERROR);
  } catch (const std::exception& e) {
    Mensagem(e.what(), kDelivery, MB_ICONERROR);
  }
}
