// The SAT component over the simulated maker's library: binding, the command frame, the log, the documents
// the answers carry, the session check and the status.
#include <gtest/gtest.h>

#include <sstream>

#include "dfe/date_encoding.h"
#include "dfe/text_number.h"
#include "sat/dazo_sat_fixture.h"

namespace {

namespace fs = std::filesystem;
using satteste::ArquivosSob;
using satteste::LerArquivoTeste;
using satteste::SatBibliotecaTeste;

// Runs the action and returns the text of the Exception it throws, or "(sem erro)" when it
// finishes, so one EXPECT_EQ covers both outcomes. Only Exception is caught; a std::exception
// unrelated to it leaves this helper and fails the test.
std::string MensagemSat(const std::function<void()>& acao) {
  try {
    acao();
  } catch (const Exception& e) {
    return e.what();
  }
  return "(sem erro)";
}

// ---- Binding ----

TEST_F(SatBibliotecaTeste, InicializarLigaAs15FuncoesEUmaFaltandoFalha) {
  Inicializar();
  EXPECT_TRUE(Sat->Inicializado());
  EXPECT_TRUE(LogTem("DAZoSAT.Inicializado"));
  Sat->DesInicializar();
  EXPECT_FALSE(Sat->Inicializado());

  // The name is changed only after DesInicializar. The model set by the first Inicializar is still
  // in place, so the component is initialised directly here and the failure can only come from
  // binding.
  Sat->SetNomeDLL(VELMORA_SAT_BIBLIOTECA_INCOMPLETA);
  EXPECT_EQ(MensagemSat([&] { Sat->Inicializar(); }),
            std::string("Erro ao carregar a função: ExtrairLogs na Biblioteca: ") + VELMORA_SAT_BIBLIOTECA_INCOMPLETA);
  // A binding that stops halfway must not count as initialised, or later commands would run with
  // functions that were never bound.
  EXPECT_FALSE(Sat->Inicializado());
}

// A name that ends in a separator is a folder and gets the default SAT.DLL appended, an empty name
// becomes that default alone, and a name with a file part is kept as given.
TEST_F(SatBibliotecaTeste, NomeDLLComPastaSemArquivoEPastaSo) {
  const std::string ausente = (Pasta / "nao_existe/libsat.so").string();
  Sat->SetNomeDLL(ausente);
  // Without a model, Inicializar fails with "Modelo de SAT não definido", so one is chosen here to
  // reach the check for the file.
  Sat->SetModelo(satDinamico_cdecl);
  EXPECT_EQ(MensagemSat([&] { Sat->Inicializar(); }), "Arquivo não encontrado: " + ausente);
  // The blanks around the path are trimmed first; otherwise the trailing slash would not be the
  // last character and the value would not be seen as a folder.
  Sat->SetNomeDLL("  /opt/sat/  ");
  EXPECT_EQ(Sat->NomeDLL(), "/opt/sat/SAT.DLL");
  Sat->SetNomeDLL("");
  EXPECT_EQ(Sat->NomeDLL(), "SAT.DLL");
  Sat->SetNomeDLL("/opt/sat/libsat.so");
  EXPECT_EQ(Sat->NomeDLL(), "/opt/sat/libsat.so");
}

TEST_F(SatBibliotecaTeste, OsDoisDriversEmitemAMesmaVenda) {
  for (TDAZoSATModelo modelo : {satDinamico_cdecl, satDinamico_stdcall}) {
    SCOPED_TRACE(modelo);
    Inicializar(modelo);
    EXPECT_EQ(Sat->ModeloStr(), modelo == satDinamico_cdecl ? "Emulador_SAT_Dinamico_cdecl" : "Emulador_SAT_Dinamico");
    Sat->EnviarDadosVenda(Venda());
    EXPECT_EQ(Sat->Resposta().codigoDeRetorno(), 6000);
    EXPECT_EQ(Sat->CFe().ide.nserieSAT, 900004019);
    EXPECT_EQ(Sat->CFe().Total.vCFe, Currency::Parse("12.50"));
    EXPECT_EQ(Sat->CFe().Pagto.vTroco, Currency::Parse("7.50"));
    EXPECT_EQ(Sat->CFe().infCFe.ID.size(), 44u);
    // The model cannot change while the component is initialised, so the next pass of the loop
    // depends on this call.
    Sat->DesInicializar();
  }
  // A journal row holds the function name, the session, the activation code and then the
  // arguments, so index 3 of a sale is its XML. Only that column is compared, because the session
  // numbers are not scripted here.
  const auto chamadas = Chamadas();
  ASSERT_EQ(chamadas.size(), 2u);
  EXPECT_EQ(chamadas[0][3], chamadas[1][3]);
}

TEST_F(SatBibliotecaTeste, CodigoDeAtivacaoPedidoACadaChamadaETrocaEnviaONovoDuasVezes) {
  Inicializar();
  // The fixture hands these numbers out in order, one for each command, which ties every expected
  // row below to its call.
  Sessoes = {11, 12, 13, 14};
  Sat->ConsultarStatusOperacional();
  Codigo = "outro-codigo";
  Sat->BloquearSAT();
  Codigo = fakes::sat::kSatCodigoAtivacao;
  // With the current code left empty, the component asks the host for it: row 13 carries
  // "12345678" from the event.
  Sat->TrocarCodigoDeAtivacao("", 1, "novo1234");
  Codigo = "novo1234";
  // A code passed in is sent as it is and the host is not asked. Had the event been used, row 14
  // would show "novo1234" instead of "87654321". This is why four commands make only three
  // requests for the code.
  Sat->TrocarCodigoDeAtivacao("87654321", 2, "nova5678");
  const auto c = Chamadas();
  // Exactly four rows also means that Inicializar sent no command of its own here; it does so only
  // in the case where the configured version is 0, tested further down.
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[0], (std::vector<std::string>{"ConsultarStatusOperacional", "11", "12345678"}));
  EXPECT_EQ(c[1], (std::vector<std::string>{"BloquearSAT", "12", "outro-codigo"}));
  EXPECT_EQ(c[2], (std::vector<std::string>{"TrocarCodigoDeAtivacao", "13", "12345678", "1", "novo1234", "novo1234"}));
  EXPECT_EQ(c[3], (std::vector<std::string>{"TrocarCodigoDeAtivacao", "14", "87654321", "2", "nova5678", "nova5678"}));
  EXPECT_EQ(Sat->Resposta().codigoDeRetorno(), 18000);
  EXPECT_EQ(Sat->Resposta().mensagemRetorno(), "Código de ativação alterado com sucesso.");
  // Asked at every call that sends it, never kept.
  EXPECT_EQ(PedidosCodigo, 3);
}

// ---- Command frame ----

TEST_F(SatBibliotecaTeste, AntesDeInicializarEModeloNenhum) {
  // The fixture sets the library name but no model, so these two calls meet the component in its
  // untouched state.
  EXPECT_EQ(MensagemSat([&] { Sat->ConsultarSAT(); }), "DAZoSAT não foi inicializado corretamente");
  EXPECT_EQ(MensagemSat([&] { Sat->Inicializar(); }), "Modelo de SAT não definido");
  Inicializar();
  EXPECT_EQ(MensagemSat([&] { Sat->SetModelo(satDinamico_stdcall); }),
            "Não é possível mudar o Modelo com o SAT Inicializado");
  // Setting the model already in use is accepted while initialised; only a real change is refused.
  EXPECT_EQ(MensagemSat([&] { Sat->SetModelo(satDinamico_cdecl); }), "(sem erro)");
}

TEST_F(SatBibliotecaTeste, SegundoComandoEmAndamentoEFalhaDoCorpo) {
  Inicializar();
  Sessoes = {321, 322};
  std::string recusa;
  int mudancas = 0;
  Sat->OnAguardandoRespostaChange = [&] { ++mudancas; };
  // The event runs inside ConsultarSAT, while session 321 is still waiting, so a command issued
  // from it is a true second command. The handler leaves the answer alone, and the outer command
  // still ends with 8000.
  Sat->OnConsultarSAT = [&](std::string&) { recusa = MensagemSat([&] { Sat->BloquearSAT(); }); };
  Sat->ConsultarSAT();
  EXPECT_EQ(recusa, "SAT ocupado!\r\nAguardando resposta da sessão 321");
  // One change when the wait begins and one when it ends. The refused BloquearSAT must add none,
  // nor clear the waiting state of the outer command.
  EXPECT_EQ(mudancas, 2);
  EXPECT_EQ(Sat->Resposta().codigoDeRetorno(), 8000);

  // An exception thrown in the middle of a command must reach the caller and still end the wait;
  // otherwise each later command would be refused as "SAT ocupado!".
  Sat->OnConsultarSAT = [](std::string&) { throw EDAZoSATErro("falha do corpo"); };
  EXPECT_EQ(MensagemSat([&] { Sat->ConsultarSAT(); }), "falha do corpo");
  EXPECT_FALSE(Sat->AguardandoResposta());
  Sat->OnConsultarSAT = nullptr;
  EXPECT_EQ(MensagemSat([&] { Sat->ConsultarSAT(); }), "(sem erro)");
}

// ---- Log ----

TEST_F(SatBibliotecaTeste, LinhasDoArquivoDeLogESegredos) {
  // The log event now reports the line as not handled, which is what makes the component write it
  // to ArqLOG.
  TratarLog = false;
  Sat->ArqLOG = (Pasta / "sat.log").string();
  Inicializar();
  Sessoes = {7, 8, 9, 10};
  Sat->ConsultarSAT();
  Sat->TesteFimAFim("<CFe/>");
  Sat->TrocarCodigoDeAtivacao("12345678", 1, "segredo99");
  Sat->Rede().tipoInter = infWIFI;
  Sat->Rede().seg = segWPA;
  Sat->Rede().tipoLan = lanPPPoE;
  Sat->Rede().usuario = "usuario";
  Sat->Rede().proxy = 1;
  Sat->Rede().proxy_ip = "10.0.0.1";
  Sat->Rede().proxy_porta = 3128;
  Sat->Rede().proxy_user = "proxy";
  Sat->Rede().codigo = "wifi-secreto";
  Sat->Rede().senha = "senha-pppoe";
  Sat->Rede().proxy_senha = "senha-proxy";
  Sat->ConfigurarInterfaceDeRede();
  // The file is written in Windows-1252, so it is converted before being compared with the UTF-8
  // literals; "operação" would not match otherwise.
  const std::string log = Win1252ToUtf8(LerArquivoTeste(Pasta / "sat.log"));
  // The time is the fixture's fixed clock, 2026-03-04 13:05:09, written as day, month and
  // two-digit year with milliseconds.
  EXPECT_NE(log.find("04/03/26 13:05:09:000 - NumeroSessao: 7 - Comando: ConsultarSAT\r\n"), std::string::npos);
  EXPECT_NE(log.find("04/03/26 13:05:09:000 - NumeroSessao: 7 - Resposta:7|08000|SAT em operação||\r\n"),
            std::string::npos);
  EXPECT_NE(log.find("NumeroSessao: 8 - Comando: TesteFimAFim(<CFe/> )"), std::string::npos);
  // Secrets are masked with one asterisk per character: eight for "12345678" and nine for
  // "segredo99". The option between them stays readable.
  EXPECT_NE(log.find("TrocarCodigoDeAtivacao(********, 1, ********* )"), std::string::npos);
  // "12345678" is both the code passed to TrocarCodigoDeAtivacao and the one the host event
  // supplies, so this search covers both ways in.
  for (const char* segredo : {"12345678", "segredo99", "wifi-secreto", "senha-pppoe", "senha-proxy"})
    EXPECT_EQ(log.find(segredo), std::string::npos) << segredo;
  EXPECT_NE(log.find("<codigo>************</codigo>"), std::string::npos);
  // The device got the real values.
  const auto c = Chamadas();
  // Masking applies to the log text alone. The last call is the network setup, and its XML must
  // reach the device with the password intact.
  EXPECT_NE(c.back()[3].find("<senha>senha-pppoe</senha>"), std::string::npos);
}

// The opposite of the previous test: once the event marks the line as handled, the file is not
// even created, though ArqLOG is set.
TEST_F(SatBibliotecaTeste, LinhaTratadaPeloManipuladorNaoVaiAoArquivo) {
  TratarLog = true;
  Sat->ArqLOG = (Pasta / "sat.log").string();
  Inicializar();
  Sat->ConsultarSAT();
  EXPECT_FALSE(fs::exists(Pasta / "sat.log"));
  EXPECT_TRUE(LogTem(" - Comando: ConsultarSAT"));
}

// ---- Documents ----

TEST_F(SatBibliotecaTeste, VendaPreencheCFeEArquivaPorCNPJEMes) {
  Inicializar();
  TDAZoSATConfigArquivos& a = Sat->ConfigArquivos();
  a.SalvarCFe = true;
  a.SalvarEnvio = true;
  a.SepararPorCNPJ = true;
  a.SetSepararPorMes(true);
  a.SetPastaCFeVenda((Pasta / "vendas").string());
  a.SetPastaEnvio((Pasta / "envio").string());
  Sessoes = {123456};
  const std::string resposta = Sat->EnviarDadosVenda(Venda());
  // The answer starts with the session and the return code padded to five digits: 6 + 1 + 5 + 1 =
  // 13 characters. Resposta gives the same code as the number 6000.
  EXPECT_EQ(resposta.substr(0, 13), "123456|06000|");
  EXPECT_EQ(Sat->Resposta().numeroSessao(), 123456);
  const std::string chave = Sat->CFe().infCFe.ID;
  // The month folder of the received sale comes from the emission date in the returned document,
  // so it is read from there and not from the test's fixed clock.
  const std::string mes = FormatarDataBR(Sat->CFe().ide.dEmi(), "YYYYMM");
  EXPECT_EQ(ArquivosSob(Pasta / "vendas"), std::vector<std::string>{"14200166000166/" + mes + "/AD" + chave + ".xml"});
  // The request is stored before a key exists, so its name is built from the clock,
  // 20260304130509, and the session, 123456.
  EXPECT_EQ(ArquivosSob(Pasta / "envio"),
            std::vector<std::string>{"14200166000166/202603/AD20260304130509-123456-env.xml"});
  // The archived request must be exactly the text the device received, not a second rendering of
  // the sale.
  EXPECT_EQ(LerArquivoTeste(Pasta / "envio/14200166000166/202603/AD20260304130509-123456-env.xml"),
            Chamadas()[0][3]);
  EXPECT_TRUE(LogTem("  Inicio do Envio"));
  EXPECT_TRUE(LogTem("  Tempo de Processamento: "));
  EXPECT_TRUE(LogTem("  Gravando XML Venda recebido: "));

  // The cancellation of that sale: the last one, by its key.
  a.SalvarCFeCanc = true;
  Sat->Config().emit_CNPJ = "14200166000166";
  a.SetPastaCFeCancelamento((Pasta / "canc").string());
  Sat->CancelarUltimaVenda();
  EXPECT_EQ(Sat->Resposta().codigoDeRetorno(), 7000);
  // The key goes to the device with the prefix "CFe", while infCFe.ID holds the bare 44
  // characters.
  EXPECT_EQ(Chamadas()[1][3], "CFe" + chave);
  EXPECT_EQ(Sat->CFeCanc().infCFe.chCanc, "CFe" + chave);
  EXPECT_EQ(Sat->CFeCanc().infCFe.ID.size(), 44u);
  // The request has no emission date yet: this month, and the CNPJ of the settings.
  EXPECT_TRUE(fs::exists(Pasta / ("envio/14200166000166/202603/ADC" + chave + "-env.xml")));
  EXPECT_TRUE(fs::exists(Pasta / ("canc/14200166000166/" + mes + "/ADC" + Sat->CFeCanc().infCFe.ID + ".xml")));
  // Not the last sale any more; data prepared elsewhere is filed under the key given.
  const AnsiString pedido = Sat->CFeCanc().GerarXML(true);
  // With the cancellation object emptied, the file name below can only come from the key passed as
  // argument.
  Sat->CFeCanc().Clear();
  Sat->CancelarUltimaVenda("CFe" + chave, pedido);
  EXPECT_EQ(Sat->Resposta().codigoDeRetorno(), 7007);
  // The path is the same as in the first cancellation, so the earlier request is replaced by the
  // text given here.
  EXPECT_EQ(LerArquivoTeste(Pasta / ("envio/14200166000166/202603/ADC" + chave + "-env.xml")), pedido);
}

TEST_F(SatBibliotecaTeste, SessaoErradaSoRegistradaSemValidacao) {
  Inicializar();
  // This fault makes the simulated device answer under the next session number: 654320 is sent and
  // 654321 comes back.
  AlterarEstado({{"falha", "outra_sessao"}, {"falha_funcao", "EnviarDadosVenda"}});
  Sessoes = {654320};
  Sat->EnviarDadosVenda(Venda());
  EXPECT_TRUE(LogTem("   ERRO: Sessao retornada pelo SAT [654321], diferente da enviada [654320]."));
  // A single call shows that, with validation left off, the mismatch is only logged: no
  // ConsultarNumeroSessao follows and the document is still read.
  EXPECT_EQ(Chamadas().size(), 1u);
  EXPECT_EQ(Sat->CFe().infCFe.ID.size(), 44u);
}

TEST_F(SatBibliotecaTeste, ValidacaoDeSessaoRecuperaOuFalha) {
  Inicializar();
  Sat->ValidarNumeroSessaoResposta = true;
  // Limiting the fault to EnviarDadosVenda lets the recovery query itself be answered under the
  // right session.
  AlterarEstado({{"falha", "outra_sessao"}, {"falha_funcao", "EnviarDadosVenda"}});
  Sessoes = {500, 501};
  const std::string primeira = Sat->EnviarDadosVenda(Venda());
  // The returned text is still the sale's own mismatched answer, 500 + 1 = 501, and only by
  // coincidence equals the session of the query. The recovered answer is the one in Resposta,
  // which shows session 500.
  EXPECT_EQ(primeira.substr(0, 4), "501|");
  auto c = Chamadas();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[1], (std::vector<std::string>{"ConsultarNumeroSessao", "501", "12345678", "500"}));
  EXPECT_TRUE(LogTem("   Consultando Sessao [500], tentativa: 1"));
  EXPECT_TRUE(LogTem("   Sessao [500] recuperada com sucesso"));
  EXPECT_EQ(Sat->Resposta().numeroSessao(), 500);
  EXPECT_EQ(Sat->Resposta().codigoDeRetorno(), 6000);
  EXPECT_EQ(Sat->CFe().infCFe.ID.size(), 44u);

}

TEST_F(SatBibliotecaTeste, SegundaSessaoErradaFalha) {
  Inicializar();
  Sat->ValidarNumeroSessaoResposta = true;
  // An answer filled in by the event stands in for the device's, so the wrong session numbers can
  // be chosen freely.
  Sat->OnConsultarSAT = [](std::string& r) { r = "999|08000|SAT em operação||"; };
  Sat->OnConsultarNumeroSessao = [](const std::string&, std::string& r) { r = "998|08000|x||"; };
  Sessoes = {100, 101};
  // The command goes out as 100 and gets 999; the query goes out as 101 and gets 998. The message
  // names the query's session because its answer was the last one checked, and no third attempt is
  // made.
  EXPECT_EQ(MensagemSat([&] { Sat->ConsultarSAT(); }),
            "ERRO: Sessao retornada pelo SAT [998], diferente da enviada [101].");
  EXPECT_FALSE(Sat->AguardandoResposta());
  // A fresh count for the next command: its one wrong answer is recovered.
  Sat->OnConsultarNumeroSessao = [](const std::string& sessao, std::string& r) { r = sessao + "|08000|ok||"; };
  // OnConsultarSAT still answers with 999, so this command also needs a recovery. It succeeds only
  // if the count of wrong answers starts again at zero.
  Sessoes = {102, 103};
  EXPECT_EQ(MensagemSat([&] { Sat->ConsultarSAT(); }), "(sem erro)");
  EXPECT_TRUE(LogTem("   Sessao [102] recuperada com sucesso"));
}

TEST_F(SatBibliotecaTeste, SessaoDesconhecidaNaConsulta) {
  Inicializar();
  Sat->ValidarNumeroSessaoResposta = true;
  // The sale's answer is lost on the way and comes back under another session; the device never knew 800.
  Sat->OnEnviarDadosVenda = [](const std::string&, std::string& r) { r = "1|06000|0000|x|||"; };
  Sessoes = {800, 801};
  // The error names the sale's session, 800, and not 801, so the host knows which sale has an
  // unknown outcome.
  EXPECT_EQ(MensagemSat([&] { Sat->EnviarDadosVenda(Venda()); }), "ERRO: SAT nao respondeu a sessao [800]");
  EXPECT_EQ(Chamadas().back(), (std::vector<std::string>{"ConsultarNumeroSessao", "801", "12345678", "800"}));
}

TEST_F(SatBibliotecaTeste, TesteFimAFimELogsDoDispositivo) {
  Inicializar();
  TDAZoSATConfigArquivos& a = Sat->ConfigArquivos();
  a.SalvarCFe = true;
  a.SalvarEnvio = true;
  a.SetPastaCFeVenda((Pasta / "vendas").string());
  a.SetPastaEnvio((Pasta / "envio").string());
  Sessoes = {42};
  Sat->TesteFimAFim(Venda());
  EXPECT_EQ(Sat->Resposta().codigoDeRetorno(), 9000);
  const std::string chave = Sat->CFe().infCFe.ID;
  ASSERT_EQ(chave.size(), 44u);
  EXPECT_TRUE(fs::exists(Pasta / ("vendas/AD" + chave + "-teste.xml")));
  // The session is padded to six digits in the name: 42 becomes 000042. CNPJ and month folders
  // were not requested here, so the files lie directly in the configured folders.
  EXPECT_TRUE(fs::exists(Pasta / "envio/AD20260304130509-000042-teste-env.xml"));

  std::ostringstream bytes;
  Sat->ExtrairLogs(bytes);
  // The stream form returns the device's bytes with their CRLF line ends, the list form drops the
  // line ends, and the file form writes each line with a single LF.
  EXPECT_EQ(bytes.str(), "20240101120000;INFO;Inicio\r\n20240101120001;INFO;Venda\r\n");
  std::vector<std::string> linhas;
  Sat->ExtrairLogs(linhas);
  EXPECT_EQ(linhas, (std::vector<std::string>{"20240101120000;INFO;Inicio", "20240101120001;INFO;Venda"}));
  Sat->ExtrairLogs((Pasta / "log_sat.txt").string());
  EXPECT_EQ(LerArquivoTeste(Pasta / "log_sat.txt"), "20240101120000;INFO;Inicio\n20240101120001;INFO;Venda\n");
  EXPECT_EQ(MensagemSat([&] { Sat->ExtrairLogs(std::string()); }), "Nome para Arquivo de Log não especificado");
}

// The return code is read before the document is decoded. A sale the device accepted therefore
// still shows 6000 and its raw text after the exception, and the host can tell it from a refused
// one.
TEST_F(SatBibliotecaTeste, RespostasDefeituosasFalhamNoDecodificador) {
  Inicializar();
  for (const char* falha : {"poucos_campos", "base64_ruim", "xml_ruim"}) {
    SCOPED_TRACE(falha);
    AlterarEstado({{"falha", falha}, {"falha_funcao", "EnviarDadosVenda"}});
    EXPECT_THROW(Sat->EnviarDadosVenda(Venda()), Exception);
    EXPECT_FALSE(Sat->AguardandoResposta());
    EXPECT_EQ(Sat->Resposta().codigoDeRetorno(), 6000);
    EXPECT_FALSE(Sat->Resposta().RetornoStr().empty());
  }
  // AlterarEstado changes only the keys it is given, so falha_funcao still limits the fault to
  // EnviarDadosVenda.
  AlterarEstado({{"falha", "6005"}});
  Sat->EnviarDadosVenda(Venda());
  EXPECT_EQ(Sat->Resposta().codigoDeRetorno(), 6005);
  AlterarEstado({{"falha", "sem_resposta"}});
  // No answer at all is not an exception: the command returns an empty text, and the fields of the
  // previous answer must not remain in Resposta.
  EXPECT_EQ(Sat->EnviarDadosVenda(Venda()), "");
  EXPECT_EQ(Sat->Resposta().RetornoLst().size(), 0u);
}

TEST_F(SatBibliotecaTeste, ChaveQueNaoEChaveNaoNomeiaArquivo) {
  Inicializar();
  Sat->ConfigArquivos().SalvarCFe = true;
  Sat->ConfigArquivos().SetPastaCFeVenda((Pasta / "vendas").string());
  std::string cfe = cfeteste::LerDados("cfe_completo.xml");
  const std::string id = "CFe35220314200166000166599000040190001231234566";
  // If the sample did not contain this id, find would return npos and replace would throw, so the
  // test cannot pass with an unchanged document.
  cfe.replace(cfe.find(id), id.size(), "CFe../../../fora");
  Sat->OnEnviarDadosVenda = [&](const std::string&, std::string& r) {
    // The current session number keeps the answer matched to its command. The document is the
    // seventh field, after two empty ones.
    r = std::to_string(Sat->numeroSessao()) + "|06000|0000|ok|||" + fakes::sat::Base64Simulado(cfe);
  };
  const std::string erro = MensagemSat([&] { Sat->EnviarDadosVenda(Venda()); });
  EXPECT_NE(erro.find("inválida para o nome do arquivo"), std::string::npos) << erro;
  // The refusal concerns only the file name; the device's answer stays available with its code.
  EXPECT_EQ(Sat->Resposta().codigoDeRetorno(), 6000);
  EXPECT_TRUE(ArquivosSob(Pasta.Path()).size() <= 2u);  // state and journal only
  EXPECT_FALSE(fs::exists(Pasta / "fora.xml"));
}

// ---- Status ----

TEST_F(SatBibliotecaTeste, StatusCom28E27Campos) {
  // The two dates cover both accepted forms: eight digits for a date alone and fourteen for date
  // and time.
  AlterarEstado({{"cert_emissao", "20240115"}, {"cert_vencimento", "20290115103000"}, {"estado_operacao", "2"}});
  Inicializar();
  Sat->ConsultarStatusOperacional();
  ASSERT_EQ(Sat->Resposta().RetornoLst().size(), 28u);
  const TDAZoSATStatus& s = Sat->Status();
  EXPECT_EQ(s.NSERIE, "900004019");
  EXPECT_EQ(s.LAN_MAC, "00:11:22:33:44:55");
  EXPECT_EQ(s.VER_LAYOUT, "00.08");
  EXPECT_EQ(s.LISTA_FINAL, "1");
  EXPECT_GT(s.DH_CFe, 0);
  EXPECT_EQ(s.CERT_EMISSAO, EncodeDate(2024, 1, 15));
  EXPECT_EQ(s.CERT_VENCIMENTO, EncodeDateTime(2029, 1, 15, 10, 30, 0));
  EXPECT_EQ(s.ESTADO_OPERACAO, opBLOQUEIO_CONTRIBUINTE);
  // The network fields of the status answer are copied to Rede, replacing what the host had there.
  EXPECT_EQ(Sat->Rede().lanIP, "192.168.0.50");
  EXPECT_EQ(Sat->Rede().lanMask, "255.255.255.0");
  EXPECT_EQ(Sat->Rede().lanDNS2, "8.8.4.4");
  EXPECT_EQ(Sat->Rede().tipoLan, lanDHCP);

  // Second pass: one field fewer, the state given by name instead of by number, and a date too
  // short to read.
  AlterarEstado({{"status_27", "1"}, {"estado_operacao", "BLOQUEIO_CONTRIBUINTE"}, {"cert_emissao", "2024"}});
  Sat->ConsultarStatusOperacional();
  ASSERT_EQ(Sat->Resposta().RetornoLst().size(), 27u);
  // The first answer had left "1" here, so an empty value proves that the status is reset and not
  // merely overwritten by the fields present.
  EXPECT_EQ(Sat->Status().LISTA_FINAL, "");
  // With 27 fields, those after the missing one move one position; a valid date here shows that
  // the shift is taken into account.
  EXPECT_GT(Sat->Status().DH_CFe, 0);
  EXPECT_EQ(Sat->Status().CERT_EMISSAO, 0);
  EXPECT_EQ(Sat->Status().ESTADO_OPERACAO, opBLOQUEIO_CONTRIBUINTE);
}

TEST_F(SatBibliotecaTeste, InicializarAdotaAVersaoDoDispositivo) {
  // A configured version of 0 makes Inicializar query the status and take the device's layout, so
  // "00.08" becomes 0.08.
  Sat->Config().infCFe_versaoDadosEnt = 0;
  Inicializar();
  EXPECT_DOUBLE_EQ(Sat->Config().infCFe_versaoDadosEnt, 0.08);
  EXPECT_EQ(Chamadas()[0][0], "ConsultarStatusOperacional");
  // The device reports 0.08, so a request for 0.09 is above what it supports.
  EXPECT_EQ(MensagemSat([&] { Sat->VerificarVersaoSAT(0.09); }), "VerificarVersaoSAT: SAT não suporta a versão [0.09]");
  AlterarEstado({{"layout", "abc"}});
  EXPECT_EQ(MensagemSat([&] { Sat->VerificarVersaoSAT(); }), "VerificarVersaoSAT: Falha ao ler versão do SAT");
  // The layout is still "abc" at this point, yet the message is about the query: the return code
  // is checked before the version is read.
  AlterarEstado({{"falha", "6099"}});
  EXPECT_EQ(MensagemSat([&] { Sat->VerificarVersaoSAT(); }), "VerificarVersaoSAT: Erro ao ConsultarStatusOperacional");
}

// ---- Other operations ----

TEST_F(SatBibliotecaTeste, ParametrosVaziosEValidacaoDaVenda) {
  Inicializar();
  // Blank text counts as missing, and these checks come before any call to the device, as the
  // empty journal at the end confirms.
  EXPECT_EQ(MensagemSat([&] { Sat->CancelarUltimaVenda(" ", "<x/>"); }), "Parâmetro: \"chave\" não informado");
  EXPECT_EQ(MensagemSat([&] { Sat->CancelarUltimaVenda("CFe1", "  "); }),
            "Parâmetro: \"dadosCancelamento\" não informado");
  EXPECT_EQ(MensagemSat([&] { Sat->EnviarDadosVenda(" "); }), "Parâmetro: \"dadosVenda\" não informado");
  std::string erro;
  EXPECT_EQ(MensagemSat([&] { Sat->ValidarDadosVenda(Venda(), erro); }), "Config.ArqSchema não informado");
  Sat->Config().ArqSchema = std::string(VELMORA_SAT_TEST_DATA) + "/venda_teste.xsd";
  Sat->Config().SetXmlSignLib(xsLibXml2);
  EXPECT_TRUE(Sat->ValidarDadosVenda(Venda(), erro)) << erro;
  EXPECT_EQ(erro, "");
  // This document is well-formed XML but does not fit the schema. The method returns false and
  // explains it in erro instead of throwing.
  EXPECT_FALSE(Sat->ValidarDadosVenda("<CFe><infCFe versaoDadosEnt=\"0.07\"><emit/></infCFe></CFe>", erro));
  EXPECT_NE(erro, "");
  EXPECT_TRUE(Chamadas().empty());
}

TEST_F(SatBibliotecaTeste, ConfigurarRedeComDadosVaziosEnviaARede) {
  Inicializar();
  Sat->Rede().tipoLan = lanIPFIX;
  Sat->Rede().lanIP = "10.0.0.9";
  Sat->ConfigurarInterfaceDeRede();
  // Called without data, the command sends the XML of Rede as it stands at that moment.
  EXPECT_EQ(Chamadas()[0][3], Sat->Rede().GetXMLString());
  EXPECT_NE(Chamadas()[0][3].find("<lanIP>10.0.0.9</lanIP>"), std::string::npos);
  // Given data is read into Rede and sent unchanged.
  TRede outra;
  outra.tipoLan = lanIPFIX;
  outra.lanIP = "10.1.1.1";
  Sat->ConfigurarInterfaceDeRede(outra.GetXMLString());
  EXPECT_EQ(Sat->Rede().lanIP, "10.1.1.1");
  EXPECT_EQ(Chamadas()[1][3], outra.GetXMLString());
}

}  // namespace

namespace {

TEST_F(SatBibliotecaTeste, MensagemDaSEFAZChegaAoEvento) {
  Inicializar();
  std::vector<std::pair<int, std::string>> mensagens;
  Sat->OnMensagemSEFAZ = [&](int codigo, const std::string& texto) { mensagens.emplace_back(codigo, texto); };
  Sessoes = {5, 6};
  // The code 123 and its text come as separate fields, and the blanks around the text are trimmed
  // before the event receives it.
  Sat->OnConsultarSAT = [](std::string& r) { r = "5|08000|0000|ok|123| Aviso da SEFAZ |"; };
  Sat->ConsultarSAT();
  // The device's own answer carries no SEFAZ message, so the second command must not raise the
  // event or repeat the first message.
  Sat->OnConsultarSAT = nullptr;
  Sat->ConsultarSAT();
  EXPECT_EQ(mensagens, (std::vector<std::pair<int, std::string>>{{123, "Aviso da SEFAZ"}}));
}

TEST_F(SatBibliotecaTeste, PaginaDeCodigoDasRespostas) {
  Inicializar();
  Sat->ConsultarSAT();
  // The session number is cut off at the first separator because it is not scripted in this test.
  EXPECT_EQ(Sat->RespostaComando().substr(Sat->RespostaComando().find('|')), "|08000|SAT em operação||");
  AlterarEstado({{"utf8", "1"}});
  // The device's state and the component's setting are separate switches and are changed together
  // here, so both sides use UTF-8.
  Sat->Config().SetEhUTF8(true);
  Sat->ConsultarSAT();
  EXPECT_EQ(Sat->Resposta().mensagemRetorno(), "SAT em operação");
  EXPECT_NE(Sat->RespostaComando().find("SAT em operação"), std::string::npos);
  // UTF-8 configured, the device still answering Windows-1252: the accents survive.
  AlterarEstado({{"utf8", "0"}});
  Sat->ConsultarSAT();
  EXPECT_EQ(Sat->Resposta().mensagemRetorno(), "SAT em operação");
}

}  // namespace
