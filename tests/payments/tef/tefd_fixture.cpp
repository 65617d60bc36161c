/*
 * Builds a TEF component whose surroundings are scripted and recorded. SetUp replaces the clock,
 * the sleep, the input lock and the registered factories, and Criar then makes a component whose
 * events read and change ecf, msgs and the answer queue. A test sets counters and queues first,
 * runs the component and compares the recorded strings. The hooks capture the fixture, so TearDown
 * has to remove them. Answers are written as numbered lines and then parsed by ConteudoToProperty,
 * both in Resposta and in SimularResposta.
 */
#include "tefd_fixture.h"

#include "dfe/text_number.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/message_box_codes.h"

namespace tefdteste {

namespace {

// The separator and the two decimals are fixed here, so 10 is recorded as "10.00" and expectations
// can compare plain text.
std::string Valor2(double v) { return FloatParaTexto(v, '.', "0.00"); }

}  // namespace

// Only exceptions derived from std::exception become text; anything else passes through to the
// test.
std::string Erro(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// A field whose line is absent keeps its earlier value, and a repeated number overwrites the one
// before. That is why SimularResposta clears the answer before filling it.
void TRespTeste::ConteudoToProperty() {
  TDAZoTEFLinha linha;
  for (const std::string& texto : Conteudo.Conteudo()) {
    linha.SetLinha(texto);
    const std::string& v = linha.Informacao().AsString();
    switch (linha.Identificacao()) {
      case 0: fHeader = v; break;
      case 1: fID = linha.Informacao().AsInteger(); break;
      case 2: DocumentoVinculado = v; break;
      case 3: ValorTotal = linha.Informacao().AsFloat(); break;
      case 10: Rede = v; break;
      case 12: NSU = v; break;
      case 27: Finalizacao = v; break;
      // The sequence is not looked at here, while EhDadoCartao accepts only 300-002, the line
      // Resposta writes.
      case 300: NFCeSAT.DonoCartao = v; break;
      default: ProcessarTipoInterno(linha); break;
    }
  }
}

// The default name "Teste" is also the default that Backup puts into file names, so the two must
// change together.
TGerenciadorTeste::TGerenciadorTeste(TDAZoComponent* AOwner, TDAZoTEFDTipo tipo, const std::string& nome)
    : TDAZoTEFDClass(AOwner) {
  SetName(nome);
  SetResp(std::make_unique<TRespTeste>());
  SetTipo(tipo);
}

void TGerenciadorTeste::Inicializar() {
  // Recorded before the scripted failure, so a failed start is still listed in Chamadas.
  Chamadas.push_back("Inicializar");
  if (FalharInicializar) throw Exception("Gerenciador " + Name() + " falhou");
  // Set before the pending check below, which therefore runs on a manager already marked as
  // initialised.
  fInicializado = true;
  if (VerificarNaInicializacao) VerificarTransacoesPendentesClass(true);
}

void TGerenciadorTeste::CNF(const std::string&, const std::string& NSU, const std::string&,
                            const std::string& DocumentoVinculado) {
  Chamadas.push_back("CNF " + NSU + " " + DocumentoVinculado);
  // The counter falls with each refusal: with 2, two calls raise and the third succeeds. Refused
  // calls are recorded too.
  if (FalhasCNF > 0) {
    --FalhasCNF;
    throw EDAZoTEFDErro("CNF recusado");
  }
}

void TGerenciadorTeste::NCN(const std::string&, const std::string& NSU, const std::string&, double,
                            const std::string& DocumentoVinculado) {
  Chamadas.push_back("NCN " + NSU + " " + DocumentoVinculado);
}

bool TGerenciadorTeste::CNC() {
  Chamadas.push_back("CNC " + Resp().NSU);
  // An empty queue means success, so a test scripts answers only when it needs a refusal.
  if (RespostasCNC.empty()) return true;
  const bool r = RespostasCNC.front();
  RespostasCNC.pop_front();
  return r;
}

bool TGerenciadorTeste::ATV() {
  Chamadas.push_back("ATV");
  return true;
}

void TGerenciadorTeste::SimularResposta(const std::string& header, const std::vector<std::string>& via1,
                                        const std::vector<std::string>& via2) {
  Req().Clear();
  Req().SetHeader(header);
  Resp().Clear();
  Resp().Conteudo.GravaInformacao(0, 0, header);
  Resp().Conteudo.GravaInformacao(1, 0, "17");
  Resp().Conteudo.GravaInformacao(12, 0, "555");
  Resp().ConteudoToProperty();
  Resp().ImagemComprovante1aVia = via1;
  Resp().ImagemComprovante2aVia = via2;
  // Counts the first copy only; via2 may have another length.
  Resp().QtdLinhasComprovante = static_cast<int>(via1.size());
  Resp().Confirmar = true;
}

TGerenciadorTXT::TGerenciadorTXT(TDAZoComponent* AOwner) : TDAZoTEFDClassTXT(AOwner) {
  SetName("TXT");
  SetTipo(gpTefDisc);
}

void TDAZoTEFDTest::SetUp() {
  SetApplicationFolder(dir.Path().string() + "/");
  agora = EncodeDateTime(2026, 12, 16, 10, 0, 0);
  SetNowSource([this] { return agora; });
  // No real waiting happens. TDateTime counts days, so the milliseconds are divided by 86400000: a
  // sleep of 43200000 ms moves agora by half a day.
  SetSleepHandler([this](int ms) {
    dormido += ms;
    agora += ms / 86400000.0;
  });
  // The previous input lock is kept so that TearDown can put it back.
  entradaAnterior = SetEntradaTEFD(this);
  RegistrarGerenciadorTEFD(gpTefDial, [](TDAZoTEFD& dono) { return std::make_unique<TGerenciadorTeste>(&dono); });
  RegistrarRespostaTEFD(gpTefDial, [] { return std::make_unique<TRespTeste>(); });
}

// The clock, sleep and input hooks point into this fixture and would dangle after its destruction.
// The gpTefDisc factory is cleared even when Criar did not register it.
void TDAZoTEFDTest::TearDown() {
  RegistrarGerenciadorTEFD(gpTefDial, nullptr);
  RegistrarGerenciadorTEFD(gpTefDisc, nullptr);
  RegistrarRespostaTEFD(gpTefDial, nullptr);
  SetEntradaTEFD(entradaAnterior);
  SetSleepHandler(nullptr);
  SetNowSource(nullptr);
  SetApplicationFolder("");
}

// The event lambdas capture this, so the returned component must not outlive the fixture.
std::unique_ptr<TDAZoTEFD> TDAZoTEFDTest::Criar(bool comTXT) {
  if (comTXT)
    RegistrarGerenciadorTEFD(gpTefDisc, [](TDAZoTEFD& dono) { return std::make_unique<TGerenciadorTXT>(&dono); });
  auto tefd = std::make_unique<TDAZoTEFD>();
  tefd->Name = "TEFD";
  tefd->OnExibeMsg = [this](TDAZoTEFDOperacaoMensagem op, const std::string& texto, TModalResult& r) {
    msgs.push_back({op, texto, agora});
    // Other messages are only recorded and leave r as it came in. An unscripted question is
    // answered No, which keeps a retry loop from running on.
    if (op == opmYesNo) {
      r = respostasSimNao.empty() ? IDNO : respostasSimNao.front();
      if (!respostasSimNao.empty()) respostasSimNao.pop_front();
    }
  };
  tefd->OnComandaECF = [this](TDAZoTEFDOperacaoECF op, TDAZoTEFDResp&, int& r) {
    ecf.Comandos.push_back(NomeOperacaoECF(op));
    // Closing or cancelling frees the printer ("L") and opening a management report gives "G";
    // other commands, such as the subtotal, leave the state alone.
    if (!ecf.EstadoFixo) {
      if (op == opeFechaCupom || op == opeFechaVinculado || op == opeFechaGerencial || op == opeCancelaCupom)
        ecf.Estado = "L";
      else if (op == opeAbreGerencial)
        ecf.Estado = "G";
    }
    r = 1;
  };
  tefd->OnComandaECFAbreVinculado = [this](const std::string& coo, const std::string& indice, double valor, int& r) {
    ecf.Comandos.push_back("AbreVinculado " + coo + " " + indice + " " + Valor2(valor));
    if (!ecf.EstadoFixo) ecf.Estado = "C";
    r = 1;
  };
  tefd->OnComandaECFImprimeVia = [this](TDAZoTEFDTipoRelatorio tipo, int via, const std::vector<std::string>& linhas,
                                        int& r) {
    // A scripted failure answers 0 and is recorded without saying which copy was lost.
    if (ecf.FalhasImpressao > 0) {
      --ecf.FalhasImpressao;
      ecf.Comandos.push_back("ImprimeVia falhou");
      r = 0;
      return;
    }
    // Only the first line of the copy is recorded, enough to tell the receipts apart.
    ecf.Comandos.push_back("ImprimeVia " + NomeTipoRelatorio(tipo) + " " + std::to_string(via) + " " +
                           (linhas.empty() ? std::string() : linhas.front()));
    r = 1;
  };
  tefd->OnComandaECFPagamento = [this](const std::string& indice, double valor, int& r) {
    ecf.Comandos.push_back("Pagamento " + indice + " " + Valor2(valor));
    r = 1;
  };
  tefd->OnInfoECF = [this](TDAZoTEFDInfoECF op, std::string& r) {
    if (ecf.FalhasInfo > 0) {
      --ecf.FalhasInfo;
      throw Exception("sem comunicação");
    }
    // Every request other than the state and the subtotal gets TotalAPagar.
    r = op == ineEstadoECF ? ecf.Estado : op == ineSubTotal ? ecf.SubTotal : ecf.TotalAPagar;
  };
  tefd->OnAguardaResp = [](const std::string&, int, bool&) {};
  tefd->OnGravarLog = [this](TDAZoTEFDTipo, const std::string& linha, bool&) { LogLinhas.push_back(linha); };
  return tefd;
}

std::unique_ptr<TDAZoTEFDResp> TDAZoTEFDTest::Resposta(const std::string& header, const std::string& doc,
                                                       const std::string& nsu, double valor, bool cnfEnviado) {
  auto resp = std::make_unique<TRespTeste>();
  resp->TipoGP = gpTefDial;
  resp->Conteudo.GravaInformacao(0, 0, header);
  resp->Conteudo.GravaInformacao(1, 0, "17");
  resp->Conteudo.GravaInformacao(2, 0, doc);
  // The amount goes through TDAZoInformacao so that it is stored in the form AsFloat reads back in
  // ConteudoToProperty.
  TDAZoInformacao v;
  v.SetAsFloat(valor);
  resp->Conteudo.GravaInformacao(3, 0, v);
  resp->Conteudo.GravaInformacao(12, 0, nsu);
  resp->Conteudo.GravaInformacao(300, 2, "FULANO DE TAL");
  resp->SetCNFEnviado(cnfEnviado);
  resp->ConteudoToProperty();
  return resp;
}

void TDAZoTEFDTest::GravarBackup(TDAZoTEFD& tefd, int numero, TDAZoTEFDResp& resp) {
  std::filesystem::create_directories(tefd.PathBackup());
  resp.Conteudo.GravarArquivo(Backup(tefd, numero), true);
}

// Number 1 with the default name gives "DAZo_Teste_001.tef" in the component's backup folder.
std::string TDAZoTEFDTest::Backup(TDAZoTEFD& tefd, int numero, const std::string& nome) {
  return tefd.PathBackup() + "/DAZo_" + nome + "_" + Int64ComZeros(numero, 3) + ".tef";
}

std::vector<std::string> TDAZoTEFDTest::Mensagens(TDAZoTEFDOperacaoMensagem op) const {
  std::vector<std::string> r;
  for (const TMsg& m : msgs)
    if (m.op == op) r.push_back(m.texto);
  return r;
}

}  // namespace tefdteste
