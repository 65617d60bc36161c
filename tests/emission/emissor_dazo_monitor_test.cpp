// The command-file back-end against a fake monitor that takes the command files and writes the scripted
// replies, one step per wait: the model command, the command lines, the INI and error replies with their
// outcomes, the key checks and the time-outs.
#include "emission/emissor_dazo_monitor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "emissor_fixture.h"
#include "fakes/dazo_monitor_fake.h"
#include "nfe/sefaz/nfe_envio_evento.h"
#include "nfe/sefaz/nfe_webservices.h"
#include "platform/rtl/encoding.h"

namespace {

using namespace emissortest;
using nfe::TEmissorDAZoMonitor;
using nfe::TEmissorNFe;

// Operations here talk through files: the emitter writes a command file to the Enviar folder and
// sleeps between looks for a reply in Retorno. The sleep handler is replaced, so that each wait is
// recorded in esperas_ and moves mon_ on by one step, with no thread and no real delay. A test
// registers a reply by file suffix with Responder before it calls the operation, and reads the
// written command with Comando afterwards. Without a registered reply the operation runs into its
// time-out. Notes and events are handed over as XML in the Aguardando folder.
constexpr const char* kChaveTerceiroMonitor = "35240499888777000100550010000004561000004568";

// Holds the monitor, its two folders and the key of the loaded note. The command, reply and
// hand-over names of the note operations derive from chave_, so it has to match the note in the
// component.
class EmissorDAZoMonitorTest : public TEmissorTeste {
 protected:
  void SetUp() override {
    TEmissorTeste::SetUp();
    // The fixed clock makes names predictable: the status command becomes 20260310T093000-sta.txt,
    // and the voiding id takes its year 26 from it.
    SetNowSource([] { return EncodeDateTime(2026, 3, 10, 9, 30, 0); });
    enviarMon_ = (pasta_ / "mon-enviar").string();
    aguardandoMon_ = (pasta_ / "mon-aguardando").string();
    // The emitter checks that its folders exist, so they are created before DadosEmpresa points to
    // them.
    fs::create_directories(enviarMon_);
    fs::create_directories(aguardandoMon_);
    DadosEmpresa.Enviar = enviarMon_;
    DadosEmpresa.Aguardando = aguardandoMon_;
    DadosEmpresa.CodCidade = "3550308";
    // With this setting the factory returns a TEmissorDAZoMonitor, which the first test confirms
    // by its dynamic_cast.
    Set("NFe", "EmissorNFe", "2");
    mon_ = std::make_unique<fakes::TMonitorFalso>(enviarMon_, retorno_);
    // The monitor works only inside this handler. If a wait did not call Passo, no command would
    // be taken and no reply would appear.
    SetSleepHandler([this](int ms) {
      esperas_.push_back(ms);
      mon_->Passo();
    });
  }
  // Loads a note with the given number and stores its key in chave_. Call it again after changing
  // the note number, or the file names below would still belong to the previous note.
  TEmissorNFe& ComNotaMonitor(int nNF = 123) {
    TEmissorNFe& emissor = ComNotaLida(55, nNF);
    chave_ = Componente().NotasFiscais()[0].NumID();
    return emissor;
  }
  // The one line of a command file, without its CR LF; "" when the file does not end so.
  static std::string Linha(const std::string& bytes) {
    // The line end is part of the protocol being tested: a command without CR LF yields an empty
    // string and so fails the comparison.
    if (bytes.size() < 2 || bytes.compare(bytes.size() - 2, 2, "\r\n") != 0) return "";
    return bytes.substr(0, bytes.size() - 2);
  }
  // Computed from chave_ at each call, so the path follows the note loaded last.
  std::string NotaAguardando() const { return aguardandoMon_ + "/" + chave_ + "-nfe.xml"; }

  std::unique_ptr<fakes::TMonitorFalso> mon_;
  std::string enviarMon_, aguardandoMon_, chave_;
};

TEST_F(EmissorDAZoMonitorTest, GetInstanceTellsTheModelWithoutWaitingAndChecksTheFoldersInOrder) {
  // A reply left from an earlier run. It has to be deleted when the emitter is obtained, or it
  // could be taken for the answer to the new command.
  GravarArquivoTexto(retorno_ + "Modelo-resp.txt", "velho");
  EXPECT_NE(dynamic_cast<TEmissorDAZoMonitor*>(Emissor()), nullptr) << (Mensagens().empty() ? "" : Mensagens()[0]);
  EXPECT_FALSE(fs::exists(retorno_ + "Modelo-resp.txt"));
  EXPECT_EQ(LerArquivoTexto(enviarMon_ + "/Modelo.txt"), "NFe.SetModeloDF(55)\r\n");
  Emissor(nfe::toNFCe);
  EXPECT_EQ(LerArquivoTexto(enviarMon_ + "/Modelo.txt"), "NFe.SetModeloDF(65)\r\n");
  // The model command is written and not waited for; the monitor has not made a single step so
  // far.
  EXPECT_TRUE(esperas_.empty());

  const std::string nenhuma = (pasta_ / "nao-existe").string();
  // Each entry points into DadosEmpresa itself, so writing through pasta changes the setting the
  // emitter reads.
  struct {
    std::string* pasta;
    const char* mensagem;
  } casos[] = {{&DadosEmpresa.Enviar, "Informe a pasta de envio do Monitor."},
               {&DadosEmpresa.Enviadas, "Informe a pasta para armazenar as NFe enviadas."},
               {&DadosEmpresa.Retorno, "Informe a pasta de retorno do Monitor."},
               {&DadosEmpresa.Aguardando, "Informe a pasta de XML temporária do Monitor."}};
  // Copy for restoring the settings after the loop has overwritten all four folders.
  const TEmpresa empresa = DadosEmpresa;
  for (auto& caso : casos) *caso.pasta = nenhuma;
  // All four folders start out missing. Each pass expects the message of the first bad folder and
  // then repairs it, so the next pass reaches the following check. The table order is thus the
  // order of the checks.
  for (auto& caso : casos) {
    try {
      // Called directly, because GetInstance throws, while the factory used by Emissor shows the
      // message and returns null.
      TEmissorDAZoMonitor::GetInstance(nfe::toNFe, Conn(), nfe::toEmissao);
      ADD_FAILURE() << caso.mensagem;
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), caso.mensagem);
    }
    *caso.pasta = enviarMon_;
  }
  // Mail checks no folder, but the model command still needs the input folder: the factory shows it.
  DadosEmpresa = empresa;
  DadosEmpresa.Enviar = nenhuma;
  // Drops earlier dialogs, so the single message counted below belongs to this call.
  dialogos_.Clear();
  EXPECT_EQ(Emissor(nfe::toNFe, nfe::toEnvioEmail), nullptr);
  ASSERT_EQ(Mensagens().size(), 1u);
  EXPECT_NE(Mensagens()[0].find("Modelo.txt"), std::string::npos) << Mensagens()[0];
}

TEST_F(EmissorDAZoMonitorTest, CommandLinesAreOneWindows1252LineWithSafeArguments) {
  TEmissorNFe& emissor = ComNotaMonitor();
  // No reply is registered, so the call times out and its result is ignored; the command and the
  // hand-over file stay behind for inspection.
  emissor.Enviar(1, false, true);
  EXPECT_EQ(Linha(mon_->Comando(chave_ + "-nfe.txt")), "NFE.ENVIARNFE(\"" + NotaAguardando() + "\",1,1,0,1,0)");
  EXPECT_TRUE(fs::exists(NotaAguardando()));
  // The company's state reaches the command as its last argument, which is 0 before and 1 for RS.
  DadosEmpresa.UF = "RS";
  ComNotaMonitor();
  emissor.Enviar(1, false, true);
  EXPECT_EQ(Linha(mon_->Comando(chave_ + "-nfe.txt")), "NFE.ENVIARNFE(\"" + NotaAguardando() + "\",1,1,0,1,1)");

  // Outer blanks, quotes and line breaks go, and accents are removed. Nothing replaces a line
  // break, hence "desistiuda". A quote left inside would end the argument early, and a line break
  // would split the command.
  emissor.CancelarNFe("  Cliente \"desistiu\"\r\nda compra já  ");
  EXPECT_EQ(Linha(mon_->Comando(chave_ + "-env-canc.txt")),
            "NFE.CANCELARNFE(\"" + chave_ + "\",\"Cliente desistiuda compra ja\",\"11222333000181\")");

  // Here the accents stay and are written as Windows-1252, while quotes and line breaks are
  // dropped as above.
  emissor.InutilizarSequencia("11.222.333/0001-81", "Numeração \"pulada\"\npor falha", 55, 1, 10, 12);
  // The id strings together 35, year 26, the CNPJ digits, 55, series 001 and the two numbers
  // padded to nine digits: 000000010 and 000000012.
  const std::string id = "ID35261122233300018155001000000010000000012";
  EXPECT_EQ(Linha(mon_->Comando(id + "-ped-inu.txt")),
            Utf8ToWin1252("NFE.INUTILIZARNFE(\"11222333000181\", \"Numeração puladapor falha\", 26, 55, 1, 10, 12)",
                          TUnmappable::Refuse));

  emissor.ConsultaServico();
  EXPECT_EQ(Linha(mon_->Comando("20260310T093000-sta.txt")), "NFE.StatusServico");
  // No verification has been requested for this note yet, so there is no command to read.
  EXPECT_EQ(Linha(mon_->Comando(chave_ + "-ped-sit.txt")), "");
  emissor.VerificarNFe();
  EXPECT_EQ(Linha(mon_->Comando(chave_ + "-ped-sit.txt")), "NFE.CONSULTARNFE(\"" + NotaAguardando() + "\")");
}

TEST_F(EmissorDAZoMonitorTest, SendingRepliesDecideSuccessDuplicatesAndDenials) {
  // ini is the monitor's reply, the other fields the expected outcome. The result of the note's
  // own section decides when it has one: 100 and 150 succeed although the batch says 103. When
  // that section is absent or holds 0, the code and text of ENVIO count, as with 225 and 303.
  // mensagem is compared only for failures.
  const struct {
    const char* ini;
    bool sucesso;
    const char* mensagem;
    bool duplicidade, denegada;
  } casos[] = {
      {"[ENVIO]\r\nCStat=103\r\nXMotivo=Lote recebido\r\n[NFE28]\r\nCStat=100\r\nXMotivo=Autorizado o uso\r\n", true,
       "", false, false},
      {"[ENVIO]\r\nCStat=100\r\nXMotivo=Lote\r\n[NFE28]\r\nCStat=100\r\nXMotivo=Autorizado pelo NFE28\r\n", true, "",
       false, false},
      {"[ENVIO]\r\nCStat=103\r\n[NFE28]\r\nCStat=150\r\nXMotivo=Autorizado fora de prazo\r\n", true, "", false, false},
      {"[ENVIO]\r\nCStat=103\r\n[NFE28]\r\nCStat=204\r\nXMotivo=Duplicidade de NF-e\r\n", false, "Duplicidade de NF-e",
       true, false},
      {"[ENVIO]\r\nCStat=225\r\nXMotivo=Falha no Schema\r\n[NFE28]\r\nCStat=0\r\n", false, "Falha no Schema", false,
       false},
      {"[ENVIO]\r\nCStat=103\r\n[NFE28]\r\nCStat=302\r\nXMotivo=Uso Denegado\r\n", false, "Nota DENEGADA pela SEFAZ",
       false, true},
      {"[ENVIO]\r\nCStat=103\r\n[NFE28]\r\nCStat=110\r\n", false, "Nota DENEGADA pela SEFAZ", false, true},
      {"[ENVIO]\r\nCStat=103\r\n[NFE28]\r\nCStat=205\r\n", false, "Nota DENEGADA pela SEFAZ", false, true},
      {"[ENVIO]\r\nCStat=103\r\n[NFE28]\r\nCStat=301\r\n", false, "Nota DENEGADA pela SEFAZ", false, true},
      {"[ENVIO]\r\nCStat=303\r\nXMotivo=Uso Denegado\r\n", false, "Nota DENEGADA pela SEFAZ", false, true},
  };
  // Each case gets a new number, starting at 201, and so a new key; files of one case cannot be
  // mistaken for those of another.
  int nNF = 200;
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.ini);
    TEmissorNFe& emissor = ComNotaMonitor(++nNF);
    // Registered before sending, because the reply is written during the waits inside Enviar.
    mon_->Responder("-nfe.txt", caso.ini);
    const TReturnBoolean r = emissor.Enviar(1, false, true);
    EXPECT_EQ(r.Value, caso.sucesso);
    EXPECT_EQ(r.HasError, !caso.sucesso);
    if (!caso.sucesso) {
      EXPECT_EQ(r.Mensage, caso.mensagem);
    }
    // The authorised note is loaded from the hand-over file, which goes.
    EXPECT_EQ(fs::exists(NotaAguardando()), !caso.sucesso);
    if (caso.sucesso) {
      // After success the current XML path names the hand-over file, even though that file has
      // been removed.
      EXPECT_EQ(TEmissorNFe::ArquivoXMLAtual(), NotaAguardando());
    }
    // The reply file is deleted on success and on refusal alike.
    EXPECT_FALSE(fs::exists(retorno_ + chave_ + "-nfe-resp.txt"));
    // Both flags are compared in every case, so a value carried over from an earlier send would
    // show up.
    EXPECT_EQ(emissor.DuplicidadeNFe(), caso.duplicidade);
    EXPECT_EQ(emissor.NFeDenegada(), caso.denegada);
  }
}

TEST_F(EmissorDAZoMonitorTest, ErrorRepliesAndTimeOutsOfEveryOperation) {
  TEmissorNFe& emissor = ComNotaMonitor();
  // The motive begins with ERRO, so the whole reply becomes the message, with the entity &atilde;
  // turned into ã.
  mon_->Responder("-nfe.txt", "[ENVIO]\r\nXMotivo=ERRO: Certificado n&atilde;o encontrado\r\n");
  const TReturnBoolean erro = emissor.Enviar(1, false, true);
  EXPECT_TRUE(erro.HasError);
  EXPECT_EQ(erro.Mensage, "[ENVIO]\r\nXMotivo=ERRO: Certificado não encontrado\r\n");
  EXPECT_FALSE(fs::exists(retorno_ + chave_ + "-nfe-resp.txt"));

  // No further reply is registered. Sending gives up after 299 waits of 500 ms, about 149.5
  // seconds.
  esperas_.clear();
  EXPECT_EQ(emissor.Enviar(1, false, true).Mensage, "ERRO AO EMITIR NOTA: Tempo de resposta excedido.");
  EXPECT_EQ(esperas_, std::vector<int>(299, 500));
  // The operations return different result types, so each lambda reduces its call to the Mensage
  // text that the table compares.
  const struct {
    std::function<std::string()> operacao;
    const char* mensagem;
  } casos[] = {
      {[&] { return emissor.CancelarNFe("Cliente desistiu da compra").Mensage; },
       "ERRO AO TENTAR CANCELAR: Tempo de resposta excedido."},
      {[&] { return emissor.CartaCorrecaoEletronica(1, "Endereço de entrega corrigido").Mensage; },
       "ERRO AO TENTAR GERAR CARTA DE CORREÇÃO: Tempo de resposta excedido."},
      {[&] { return emissor.InutilizarSequencia("11222333000181", "Numeracao pulada", 55, 1, 1, 2).Mensage; },
       "ERRO AO TENTAR INUTILIZAR SEQUÊNCIA: Tempo de resposta excedido."},
      {[&] { return emissor.VerificarNFe().Mensage; }, "ERRO AO TENTAR VERIFICAR NFE: Tempo de resposta excedido."},
      {[&] { return emissor.ConsultaServico().Mensage; },
       "ERRO AO TENTAR CONSULTAR SERVIÇO: Tempo de resposta excedido."},
      {[&] { return emissor.DownloadNFe(kChaveTerceiroMonitor).Mensage; },
       "ERRO AO TENTAR BAIXAR NFE: Tempo de resposta excedido."},
      {[&] { return emissor.ManifestacaoDestinario(teManifDestCiencia, kChaveTerceiroMonitor).Mensage; },
       "ERRO AO TENTAR CONFIRMAR DESTINATARIO: Tempo de resposta excedido."},
  };
  for (const auto& caso : casos) {
    esperas_.clear();
    EXPECT_EQ(caso.operacao(), caso.mensagem);
    // These operations wait for a shorter time than sending does: 59 x 500 ms, or 29.5 seconds.
    EXPECT_EQ(esperas_, std::vector<int>(59, 500)) << caso.mensagem;
  }
}

TEST_F(EmissorDAZoMonitorTest, CancellationCorrectionLetterVoidingAndStatusReplies) {
  TEmissorNFe& emissor = ComNotaMonitor();
  // The event answer the monitor's reply refers to by path. The batch has code 128, while the
  // event inside has 155.
  const std::string evento = (pasta_ / "monitor-evento.xml").string();
  GravarArquivoTexto(evento,
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><retEnvEvento versao=\"1.00\" "
                     "xmlns=\"http://www.portalfiscal.inf.br/nfe\"><idLote>1</idLote><tpAmb>2</tpAmb><verAplic>MON"
                     "</verAplic><cOrgao>35</cOrgao><cStat>128</cStat><xMotivo>Lote processado</xMotivo><retEvento "
                     "versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><verAplic>MON</verAplic><cOrgao>35</cOrgao><cStat>155"
                     "</cStat><xMotivo>Cancelamento homologado fora de prazo</xMotivo><chNFe>" +
                         chave_ +
                         "</chNFe><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><nProt>135260000000099</nProt>"
                         "</infEvento></retEvento></retEnvEvento>");
  mon_->Responder("-env-canc.txt", "[CANCELAMENTO]\r\nCStat=155\r\nXMotivo=Homologado\r\nArquivo=" + evento + "\r\n");
  const TReturnInteger cancelado = emissor.CancelarNFe("Cliente desistiu da compra");
  EXPECT_FALSE(cancelado.HasError) << cancelado.Mensage;
  // 155, a cancellation approved after the deadline, counts as success and is returned as the
  // value.
  EXPECT_EQ(cancelado.Value, 155);
  const auto& retorno = Componente().WebServices().EnvEvento().EventoRetorno().retEvento;
  ASSERT_EQ(retorno.Count(), 1);
  // The XML of the file must reach the component unchanged, byte for byte.
  EXPECT_EQ(retorno.Items(0)->RetInfEvento.XML, LerArquivoTexto(evento));

  // The service's text follows the heading after a single CR.
  mon_->Responder("-env-canc.txt", "[CANCELAMENTO]\r\nCStat=218\r\nXMotivo=Ja cancelada\r\n");
  const TReturnInteger recusado = emissor.CancelarNFe("Cliente desistiu da compra");
  EXPECT_TRUE(recusado.HasError);
  EXPECT_EQ(recusado.Mensage, "CANCELAMENTO RECUSADO\rJa cancelada");

  // Letters 1 and 2 are handed over under the same name.
  const std::string carta = aguardandoMon_ + "/" + chave_ + "-env-cce.xml";
  // No reply is registered for the first two letters, so both time out and leave their XML where
  // it can be read.
  emissor.CartaCorrecaoEletronica(1, "Endereço de entrega corrigido");
  EXPECT_NE(LerArquivoTexto(carta).find("<nSeqEvento>1</nSeqEvento>"), std::string::npos);
  emissor.CartaCorrecaoEletronica(2, "Endereço de entrega corrigido");
  EXPECT_NE(LerArquivoTexto(carta).find("<nSeqEvento>2</nSeqEvento>"), std::string::npos);
  // One file in the folder proves that letter 2 replaced letter 1.
  EXPECT_EQ(std::distance(fs::directory_iterator(aguardandoMon_), fs::directory_iterator()), 1);
  EXPECT_EQ(Linha(mon_->Comando(chave_ + "-env-cce.txt")), "NFe.XMLEnviarEvento(\"" + carta + "\")");
  mon_->Responder("-env-cce.txt", "[EVENTO001]\r\nCStat=573\r\nXMotivo=Duplicidade de evento\r\n");
  EXPECT_EQ(emissor.CartaCorrecaoEletronica(3, "Endereço de entrega corrigido").Mensage,
            "Carta de correção RECUSADA\rDuplicidade de evento");
  // Once a reply has arrived the letter's XML is removed, even when the letter was refused.
  EXPECT_FALSE(fs::exists(carta));

  mon_->Responder("-ped-inu.txt", "[INUTILIZACAO]\r\nCStat=102\r\nXMotivo=Inutilizado\r\n");
  EXPECT_TRUE(emissor.InutilizarSequencia("11222333000181", "Numeracao pulada", 55, 1, 1, 2).Value);
  mon_->Responder("-sta.txt", "[STATUS]\r\nCStat=107\r\nXMotivo=Servico em Operacao\r\n");
  const TReturnBoolean status = emissor.ConsultaServico();
  EXPECT_TRUE(status.Value);
  // The status query returns the service's text in Mensage on success too.
  EXPECT_EQ(status.Mensage, "Servico em Operacao");
}

TEST_F(EmissorDAZoMonitorTest, VerificationAcceptsHundredFiftyForItsOwnKeyOnly) {
  TEmissorNFe& emissor = ComNotaMonitor();
  // Code 100 but for a different key. The reply is not accepted, and the verification ends as a
  // time-out.
  mon_->Responder("-ped-sit.txt", "[CONSULTA]\r\nCStat=100\r\nXMotivo=Autorizado\r\nchNFe=" +
                                      std::string(kChaveTerceiroMonitor) + "\r\nnProt=135260000000001\r\n");
  EXPECT_EQ(emissor.VerificarNFe().Mensage, "ERRO AO TENTAR VERIFICAR NFE: Tempo de resposta excedido.");

  // Puts the note's XML at the path named in the query command; the last check shows that a
  // successful verification removes it.
  GravarArquivoTexto(NotaAguardando(), LerArquivoTexto(ArquivoDeNota()));
  mon_->Responder("-ped-sit.txt",
                  "[CONSULTA]\r\nCStat=150\r\nXMotivo=Autorizado fora de prazo\r\ntpAmb=2\r\n"
                  "verAplic=SP_NFE\r\nchNFe=" +
                      chave_ + "\r\ndhRecbto=2026-03-10T09:31:02\r\nnProt=135260000000123\r\ndigVal=ZGln\r\n");
  // Clears earlier dialogs, so the steps collected below come from this verification alone.
  dialogos_.Clear();
  const TReturnBoolean r = emissor.VerificarNFe();
  EXPECT_FALSE(r.HasError) << r.Mensage;
  std::vector<std::string> passos;
  for (const TDialogCall& c : dialogos_.CallsOf(TDialogCallKind::MostrarStatus)) passos.push_back(c.Texto);
  EXPECT_EQ(passos, (std::vector<std::string>{"Consultando NFe...", "Recebendo dados da NFe..."}));
  // The status display must be closed as the last dialog call, or it would stay open after the
  // operation.
  EXPECT_EQ(dialogos_.Calls().back().Kind, TDialogCallKind::FecharStatus);
  EXPECT_TRUE(r.Value);
  // The protocol data of the reply have to end up in the loaded note, including the code 150 and
  // the time converted from its ISO text.
  const nfe::TProcNFe& proc = Componente().NotasFiscais()[0].NFe().procNFe;
  EXPECT_EQ(proc.nProt, "135260000000123");
  EXPECT_EQ(proc.cStat, 150);
  EXPECT_EQ(proc.chNFe, chave_);
  EXPECT_EQ(proc.dhRecbto, EncodeDateTime(2026, 3, 10, 9, 31, 2));
  EXPECT_EQ(proc.xMotivo, "Autorizado fora de prazo");
  EXPECT_FALSE(fs::exists(NotaAguardando()));
}

TEST_F(EmissorDAZoMonitorTest, DownloadReadsTheWholeXmlAndKeysAreCheckedBeforeAnyCommand) {
  TEmissorNFe* emissor = Emissor();
  ASSERT_NE(emissor, nullptr);
  // The two tags take 9 + 10 = 19 characters, so the value is exactly 100000 long. Reading the INI
  // value through a smaller fixed buffer would cut it.
  const std::string grande = "<nfeProc>" + std::string(100000 - 19, 'x') + "</nfeProc>";
  ASSERT_EQ(grande.size(), 100000u);
  mon_->Responder("-ped-nfe.txt",
                  "[DISTRIBUICAODFE]\r\nCStat=137\r\nXMotivo=Nenhum documento localizado\r\n"
                  "[RESNFE001]\r\nXML=" +
                      grande + "\r\n");
  const TReturnString r = emissor->DownloadNFe(kChaveTerceiroMonitor);
  // Code 137 marks the download as failed, yet the XML that came with the reply is still returned
  // in Value.
  EXPECT_TRUE(r.HasError);
  EXPECT_EQ(r.Value, grande);
  EXPECT_EQ(r.Mensage, "Nenhum documento localizado, aguarde a Sefaz liberar o documento para download.");
  EXPECT_EQ(
      Linha(mon_->Comando(std::string(kChaveTerceiroMonitor) + "-ped-nfe.txt")),
      "NFe.DistribuicaoDFePorChaveNFe(\"35\", \"11222333000181\", \"" + std::string(kChaveTerceiroMonitor) + "\")");

  // Baseline for the rejected keys below, none of which may produce a command.
  const size_t comandos = mon_->Comandos().size();
  std::string digitoErrado = kChaveTerceiroMonitor;
  // Changes just the check digit: the final 8 becomes 9, and a 9 would wrap to 0 so that the key
  // still consists of digits.
  digitoErrado.back() = digitoErrado.back() == '9' ? '0' : static_cast<char>(digitoErrado.back() + 1);
  EXPECT_FALSE(emissor->DownloadNFe(digitoErrado).Mensage.empty());
  // The key becomes part of file names, so text with path characters has to be refused before any
  // file is written.
  EXPECT_FALSE(emissor->ManifestacaoDestinario(teManifDestCiencia, "3524../../x").Value);
  EXPECT_EQ(emissor->ManifestacaoDestinario(teManifDestCiencia, "3524").Mensage, "A chave deve conter 44 caracteres");
  // An extra step lets the monitor collect any command still lying there; only then does an
  // unchanged count prove that none was written.
  mon_->Passo();
  EXPECT_EQ(mon_->Comandos().size(), comandos);
  EXPECT_TRUE(esperas_.size() > 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(enviarMon_), fs::directory_iterator()), 0);
}

}  // namespace
