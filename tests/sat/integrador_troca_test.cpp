/*
 * Exercises the whole file exchange in simulated time: the command is written under a temporary
 * name, renamed, taken by the simulator and answered in the output folder, which is scanned until
 * the session matches or time runs out. Tests steer it through Simulador->Modo, timed moves in
 * Roteiro, or AoLogar, which acts at an exact step. Results are judged by the return value or
 * exception, the files left behind and the number of log lines. Since fMs and Log keep growing
 * within a test, repeated exchanges measure time from a saved start and count log lines over all
 * of them.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <regex>

#include "integrador_fixture.h"

namespace {

using integradorteste::Arquivos;
using integradorteste::IntegradorTempoSimulado;
using integradorteste::Ler;

using Troca = IntegradorTempoSimulado;
namespace fs = std::filesystem;

// The integrator must never see a half-written command, so the .xml name may appear only through
// the rename.
TEST_F(Troca, ComandoEscritoComoTemporarioERenomeado) {
  PrepararConsulta();
  // Both flags start at the opposite of what is expected, so the test fails if the callback never
  // runs.
  bool temporarioAntes = false, finalAntes = true;
  const std::string base = (fEntrada / "consultarmfe-20260304130509-42").string();
  // The line is logged just before the rename, which makes this the moment when only the .tmp file
  // exists.
  AoLogar = [&](const std::string& linha) {
    if (linha.rfind("Renomeando arquivo: ", 0) != 0) return;
    temporarioAntes = fs::exists(base + ".tmp");
    finalAntes = fs::exists(base + ".xml");
  };
  EXPECT_EQ(Integrador->Enviar(true), "42|08000|Resposta com Sucesso");
  EXPECT_EQ(Contar("Criando arquivo: " + base + ".tmp"), 1);
  EXPECT_EQ(Contar("Renomeando arquivo: " + base + ".tmp para: " + base + ".xml"), 1);
  EXPECT_TRUE(temporarioAntes);
  EXPECT_FALSE(finalAntes);
  ASSERT_EQ(Simulador->Diario().size(), 1u);
  const fakes::TComandoRecebido& c = Simulador->Diario()[0];
  EXPECT_EQ(c.arquivo, "consultarmfe-20260304130509-42.xml");
  EXPECT_EQ(c.sessao, 42);
  EXPECT_EQ(c.componente, "MF-e");
  EXPECT_EQ(c.metodo, "ConsultarMFe");
  // PrepararConsulta passed no parameters; Enviar(true) added the session by itself.
  EXPECT_EQ(c.Parametro("numeroSessao"), "42");
  EXPECT_EQ(Simulador->TemporariosVistos(), 0);
  EXPECT_EQ(Simulador->MalFormados(), 0);
  EXPECT_TRUE(Arquivos(fEntrada).empty());
  EXPECT_TRUE(Arquivos(fSaida).empty());
  EXPECT_EQ(Integrador->Respostas(), (std::vector<std::string>{"42", "08000", "Resposta com Sucesso"}));
  EXPECT_EQ(Integrador->ComandoIntegrador().IntegradorResposta().Codigo, "AP");
  EXPECT_FALSE(Integrador->ErroTimeout());
  // Each scan is logged with the session.
  EXPECT_GE(Contar("04/03/2026 13:05:09 - AguardaArqResposta, sessao: 42"), 1);
}

// The general limit has a floor of 25 seconds: 0 and 10 both wait 25, while 40 waits 40. A limit
// given for the command also counts, so 30 with 60 waits 60.
TEST_F(Troca, TempoLimiteNuncaAbaixoDe25Segundos) {
  struct Caso {
    int timeout, timeoutComando, esperadoMs;
  };
  const Caso casos[] = {{0, 0, 25000}, {10, 0, 25000}, {25, 0, 25000}, {40, 0, 40000}, {30, 60, 60000}};
  Simulador->Modo.nuncaTomar = true;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.timeout);
    Integrador->SetTimeout(c.timeout);
    const int64_t inicio = fMs;
    try {
      // Called directly instead of through Enviar, as only EnviaComando takes a limit for a single
      // command.
      Integrador->ComandoIntegrador().EnviaComando(42, "ConsultarMFe-x", "<Integrador/>", c.timeoutComando);
      ADD_FAILURE() << "sem exceção";
    } catch (const EComandoIntegradorException& e) {
      EXPECT_STREQ(e.what(), "Sem Resposta do Integrador");
    }
    const int64_t esperou = fMs - inicio;
    EXPECT_GE(esperou, c.esperadoMs);
    // The limit is noticed between sleeps, so the wait may overrun slightly, here by less than 300
    // ms.
    EXPECT_LT(esperou, c.esperadoMs + 300);
    EXPECT_TRUE(Integrador->ErroTimeout());
    EXPECT_TRUE(Arquivos(fEntrada).empty());
  }
  // One line per case, because the log is not emptied between them.
  EXPECT_EQ(Contar("EComandoIntegradorException: Sem Resposta do Integrador"), 5);
}

// The time-out must pass through Enviar with its type and message intact, and the command nobody
// took must be deleted, or the integrator could run it later.
TEST_F(Troca, SemRespostaPeloEnviar) {
  Simulador->Modo.nuncaTomar = true;
  PrepararConsulta();
  try {
    Integrador->Enviar(true);
    ADD_FAILURE() << "sem exceção";
  } catch (const EComandoIntegradorException& e) {
    EXPECT_STREQ(e.what(), "Sem Resposta do Integrador");
  }
  EXPECT_TRUE(Integrador->ErroTimeout());
  EXPECT_TRUE(Arquivos(fEntrada).empty());
  EXPECT_GE(Contar("Apagando arquivo: "), 1);
}

// Rewrites fall at about 5 and 10 seconds, and the simulator starts taking files at 12. That makes
// two deletions and three creations, of which only the last is received.
TEST_F(Troca, ComandoNaoTomadoEReescritoACada5Segundos) {
  Simulador->Modo.nuncaTomar = true;
  Roteiro.push_back({12000, [this] { Simulador->Modo.nuncaTomar = false; }});
  PrepararConsulta();
  EXPECT_EQ(Integrador->Enviar(true), "42|08000|Resposta com Sucesso");
  EXPECT_EQ(Contar("Apagando arquivo não processado: "), 2);
  EXPECT_EQ(Contar("Criando arquivo: "), 3);
  ASSERT_EQ(Simulador->Diario().size(), 1u);
  // A rewritten command keeps its original date and time and gains the time of the rewrite:
  // 13:05:09 plus 10 seconds gives a suffix near 130519. The pattern accepts 14 to 29 seconds,
  // leaving room for the sleep steps.
  EXPECT_TRUE(std::regex_match(Simulador->Diario()[0].arquivo,
                               std::regex(R"(consultarmfe-20260304130509-42-1305(1[4-9]|2[0-9])\.xml)")))
      << Simulador->Diario()[0].arquivo;
  EXPECT_TRUE(Arquivos(fEntrada).empty());
}

// A command taken just before its deletion must not be written again, or the integrator would
// execute it twice.
TEST_F(Troca, ComandoTomadoNoInstanteDaReescritaChegaUmaVez) {
  Simulador->Modo.nuncaTomar = true;
  // The integrator takes the file between the check and the delete of the re-submission.
  AoLogar = [this](const std::string& linha) {
    const std::string prefixo = "Apagando arquivo não processado: ";
    if (linha.rfind(prefixo, 0) == 0) {
      // nuncaTomar stays set, so this call is the only way the file is taken. What follows the
      // prefix in the log line is the full path.
      EXPECT_TRUE(Simulador->Tomar(linha.substr(prefixo.size()), fMs));
    }
  };
  PrepararConsulta();
  EXPECT_EQ(Integrador->Enviar(true), "42|08000|Resposta com Sucesso");
  EXPECT_EQ(Simulador->Diario().size(), 1u);
  EXPECT_EQ(Contar("Criando arquivo: "), 1);
  EXPECT_TRUE(Arquivos(fEntrada).empty());
}

// Several programs may share the output folder, so an answer is taken by its session number and
// never by being the first found. Files that belong to someone else, or are not XML, must remain
// byte for byte.
TEST_F(Troca, RespostaDeOutraSessaoFicaNaPasta) {
  EscreverResposta("outra.xml", Resposta(43, "AP", "<Resposta><retorno>de outro</retorno></Resposta>"));
  EscreverResposta("lixo.xml", "isto não é XML");
  PrepararConsulta();
  EXPECT_EQ(Integrador->Enviar(true), "42|08000|Resposta com Sucesso");
  EXPECT_EQ(Ler(fSaida / "outra.xml"), Resposta(43, "AP", "<Resposta><retorno>de outro</retorno></Resposta>"));
  EXPECT_TRUE(fs::exists(fSaida / "lixo.xml"));

  // Answered only under another session: a time-out, and that answer stays too.
  Simulador->Modo.outraSessao = true;
  PrepararConsulta();
  EXPECT_THROW(Integrador->Enviar(true), EComandoIntegradorException);
  // The two files written above plus the answer under the wrong session.
  EXPECT_EQ(Arquivos(fSaida).size(), 3u);
}

// The result is the text of retorno, else the text of Resposta, else the whole answer. With code
// EE the whole answer is returned even when retorno is present. A leading backslash and quote are
// dropped, so \"a|b gives a|b.
TEST_F(Troca, ResultadoConformeAResposta) {
  SimuladorAtivo = false;
  struct Caso {
    std::string corpo, codigo, esperado;
  };
  const Caso casos[] = {
      {"<Resposta><retorno>r1|r2</retorno></Resposta>", "AP", "r1|r2"},
      {"<Resposta>só resposta</Resposta>", "AP", "só resposta"},
      {"<Outro>x</Outro>", "AP", ""},  // the whole answer
      {"<Resposta><retorno>erro</retorno></Resposta>", "EE", ""},
      {"<Resposta><retorno>\\\"a|b</retorno></Resposta>", "AP", "a|b"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.corpo);
    const std::string resposta = Resposta(42, c.codigo, c.corpo);
    // The moment is relative to fMs because earlier cases have advanced the clock, and the text is
    // copied into the action because it runs later, during Enviar.
    Roteiro.push_back({fMs + 1000, [this, resposta] { EscreverResposta("r.xml", resposta); }});
    PrepararConsulta();
    const std::string resultado = Integrador->Enviar(true);
    // An empty esperado stands for the whole answer. The accented case also shows that the text
    // returns to UTF-8 after being written in the ANSI code page.
    EXPECT_EQ(resultado, c.esperado.empty() ? resposta : c.esperado);
    EXPECT_EQ(Integrador->UltimaResposta(), resposta);
    EXPECT_EQ(Integrador->ComandoIntegrador().IntegradorResposta().Codigo, c.codigo);
    EXPECT_FALSE(fs::exists(fSaida / "r.xml"));
  }
}

// The quote prefix is removed from the result, but the double bar is kept: "a|b||fim" splits into
// four entries, the third of them empty.
TEST_F(Troca, BarraAspasEBarrasDuplasDoSimulador) {
  Simulador->Modo.barraAspas = true;
  Simulador->Modo.barrasDuplas = true;
  Simulador->Modo.retorno = "a|b";
  PrepararConsulta();
  EXPECT_EQ(Integrador->Enviar(true), "a|b||fim");
  EXPECT_EQ(Integrador->Respostas(), (std::vector<std::string>{"a", "b", "", "fim"}));

  // Clears the earlier switches so that the EE answer is tested alone.
  Simulador->Modo = {};
  Simulador->Modo.ee = true;
  PrepararConsulta();
  const std::string resultado = Integrador->Enviar(true);
  EXPECT_EQ(resultado, Integrador->UltimaResposta());
  EXPECT_EQ(Integrador->ComandoIntegrador().IntegradorResposta().Codigo, "EE");
  EXPECT_EQ(Integrador->ComandoIntegrador().IntegradorResposta().Identificador, 42);
}

// An answer that has an Erro and an empty Resposta raises EIntegradorException, not the exchange's
// own exception type. The text is also kept in ErroResposta for callers that look at it after
// catching.
TEST_F(Troca, ErroDaRespostaSemResultado) {
  SimuladorAtivo = false;
  Roteiro.push_back(
      {500, [this] { EscreverResposta("r.xml", Resposta(42, "AP", "<Resposta/><Erro>falhou a venda</Erro>")); }});
  PrepararConsulta();
  try {
    Integrador->Enviar(true);
    ADD_FAILURE() << "sem exceção";
  } catch (const EIntegradorException& e) {
    EXPECT_NE(std::string(e.what()).find("falhou a venda"), std::string::npos) << e.what();
  }
  EXPECT_NE(Integrador->ErroResposta().find("falhou a venda"), std::string::npos);
  EXPECT_EQ(Contar("EIntegradorException: "), 1);
}

// The method name is needed for the file name and the XML, so it is checked before the exchange
// touches the input folder.
TEST_F(Troca, SemNomeDoMetodoNadaEEscrito) {
  PrepararConsulta();
  Integrador->SetNomeMetodo("");
  try {
    Integrador->Enviar(true);
    ADD_FAILURE() << "sem exceção";
  } catch (const EIntegradorException& e) {
    EXPECT_STREQ(e.what(), "NomeMetodo não definido");
  }
  EXPECT_TRUE(Arquivos(fEntrada).empty());
  EXPECT_EQ(Contar("Criando arquivo: "), 0);
}

// The rename must not replace a file that already has the final name, since it may be another
// program's command. The simulated clock is fixed at the start, which is what makes the colliding
// name predictable.
TEST_F(Troca, NomeFinalExistenteFalhaEDeixaOTemporario) {
  SimuladorAtivo = false;
  const std::string base = (fEntrada / "consultarmfe-20260304130509-42").string();
  std::ofstream(base + ".xml") << "de outro";
  PrepararConsulta();
  try {
    Integrador->Enviar(true);
    ADD_FAILURE() << "sem exceção";
  } catch (const EComandoIntegradorException& e) {
    EXPECT_EQ(std::string(e.what()), "Erro ao renomear o arquivo: " + base + ".tmp para: " + base + ".xml");
  }
  EXPECT_TRUE(fs::exists(base + ".tmp"));
  EXPECT_EQ(Ler(base + ".xml"), "de outro");
}

// The input folder is not created on demand. The path in the message also shows that a separator
// was added to the folder, which was given without one.
TEST_F(Troca, PastaDeEntradaInexistenteFalhaAoCriar) {
  Integrador->SetPastaInput((fPasta / "nao-existe").string());
  PrepararConsulta();
  try {
    Integrador->Enviar(true);
    ADD_FAILURE() << "sem exceção";
  } catch (const EComandoIntegradorException& e) {
    EXPECT_EQ(std::string(e.what()),
              "Erro ao criar o arquivo: " + (fPasta / "nao-existe/consultarmfe-20260304130509-42.tmp").string());
  }
}

// Outer spaces are trimmed, backslashes become slashes and a final slash is added. An empty folder
// stays empty, as a lone slash would mean the root of the file system.
TEST_F(Troca, PastasNormalizadas) {
  TComandoIntegrador& c = Integrador->ComandoIntegrador();
  EXPECT_EQ(c.PastaInput(), fPasta.Path().string() + "/Integrador/Input/");
  EXPECT_EQ(c.PastaOutput(), fPasta.Path().string() + "/Integrador/Output/");
  EXPECT_EQ(c.Timeout, 30);
  c.SetPastaInput("  dados\\Integrador\\Input  ");
  EXPECT_EQ(c.PastaInput(), "dados/Integrador/Input/");
  c.SetPastaOutput("");
  EXPECT_EQ(c.PastaOutput(), "");
}

// For the first 1200 ms the answer's name exists but is not a regular file. The scan has to pass
// over it and still read the real one later under the same name.
TEST_F(Troca, RespostaQueAindaNaoEArquivoComumEDesprezadaAteChegar) {
  Simulador->Modo.ilegivelMs = 1200;
  PrepararConsulta();
  EXPECT_EQ(Integrador->Enviar(true), "42|08000|Resposta com Sucesso");
  // A link is never opened, so never retried: skipped and logged once, read once the real file replaced it.
  EXPECT_EQ(std::count(Pausas.begin(), Pausas.end(), 500), 0);
  // Joining with an empty name gives the folder with its final slash, so the prefix matches a
  // skipped file of any name.
  EXPECT_EQ(Contar("Arquivo " + (fSaida / "").string()), 1);
  EXPECT_GE(fMs, 1200);
}

// The unreadable entry outlasts the limit by far. The exchange must wait its full 25 seconds or
// more and end in the ordinary time-out, not fail at the first unreadable file.
TEST_F(Troca, RespostaSempreIlegivelNaoEncurtaAEspera) {
  Simulador->Modo.ilegivelMs = 1000000;
  PrepararConsulta();
  EXPECT_THROW(Integrador->Enviar(true), EComandoIntegradorException);
  EXPECT_GE(fMs, 25000);
  EXPECT_EQ(Contar("Arquivo " + (fSaida / "").string()), 1);
  // Another session's file is never deleted, readable or not.
  EXPECT_EQ(Arquivos(fSaida).size(), 1u);
}

// The link and the large file both carry session 42, so opening either would end the exchange with
// the wrong result instead of the simulator's.
TEST_F(Troca, FifoLinkEArquivoGrandeNaSaidaSaoDesprezadosSemTravar) {
  // Each would hang the sale or fill the memory if opened as an answer.
  ASSERT_EQ(mkfifo((fSaida / "fifo.xml").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", fSaida / "zero.xml");
  fs::create_symlink(fSaida / "outra.txt", fSaida / "link.xml");
  std::ofstream(fSaida / "outra.txt") << Resposta(42, "AP", "<Resposta><retorno>pelo link</retorno></Resposta>");
  // The shift gives 1,048,576 characters of content, so the size alone has to rule the file out.
  std::ofstream(fSaida / "grande.xml") << Resposta(42, "AP", "<Resposta><retorno>" + std::string(1 << 20, 'g') +
                                                                 "</retorno></Resposta>");
  PrepararConsulta();
  EXPECT_EQ(Integrador->Enviar(true), "42|08000|Resposta com Sucesso");
  for (const char* nome : {"fifo.xml", "zero.xml", "link.xml", "grande.xml"}) {
    SCOPED_TRACE(nome);
    EXPECT_EQ(Contar("Arquivo " + (fSaida / nome).string() + " desprezado: "), 1);
    // symlink_status looks at the link itself; following it would test the target instead.
    EXPECT_TRUE(fs::exists(fs::symlink_status(fSaida / nome)));
  }
  // Skipped once per name across scans, and again in the next exchange's scans only when new.
  PrepararConsulta();
  EXPECT_EQ(Integrador->Enviar(true), "42|08000|Resposta com Sucesso");
  EXPECT_EQ(Contar("Arquivo " + (fSaida / "fifo.xml").string() + " desprezado: "), 1);
}

// The notice carries session 0, not 42, yet it is accepted, stored as the last answer and removed
// from the folder.
TEST_F(Troca, AvisoNFCeHabilitadaTomadoDeQualquerSessao) {
  Simulador->Modo.nfceHabilitada = true;
  PrepararConsulta();
  Integrador->Enviar(true);
  EXPECT_EQ(Integrador->ComandoIntegrador().IntegradorResposta().Valor, "NFCE HABILITADA");
  EXPECT_EQ(Integrador->ComandoIntegrador().IntegradorResposta().Identificador, 0);
  EXPECT_TRUE(Arquivos(fSaida).empty());
}

// Masking applies only to what is kept on disk or logged: the simulator must still receive the
// real activation code and password, or the command would be useless.
TEST_F(Troca, CodigoDeAtivacaoMascaradoNoLogENaCopia) {
  ArquivoLog = true;
  Integrador->ArqLOG = (fPasta / "integrador.log").string();
  Integrador->SetPastaBackup((fPasta / "copias").string());
  PrepararConsulta({"codigoDeAtivacao=12345678", "dadosConfiguracao=<![CDATA[<config><senha>wifi-pw</senha>"
                                                 "</config>|||]]>"});
  // Set after PrepararConsulta, which would otherwise put ConsultarMFe back.
  Integrador->SetNomeMetodo("ConfigurarInterfaceDeRedeMFE");
  Integrador->Enviar(true);
  ASSERT_EQ(Simulador->Diario().size(), 1u);
  EXPECT_EQ(Simulador->Diario()[0].Parametro("codigoDeAtivacao"), "12345678");
  EXPECT_EQ(Simulador->Diario()[0].Parametro("dadosConfiguracao"), "<config><senha>wifi-pw</senha></config>|||");
  // Ensures the loop below has a line to check; with no match it would pass without testing
  // anything.
  EXPECT_EQ(Contar("Sessão: 42, Dados: "), 1);
  for (const std::string& linha : Log)
    if (linha.rfind("Sessão: 42, Dados: ", 0) == 0) {
      EXPECT_NE(linha.find("<Nome>codigoDeAtivacao</Nome><Valor>********</Valor>"), std::string::npos) << linha;
      EXPECT_NE(linha.find("<senha>*******</senha>"), std::string::npos) << linha;
    }
  const std::string arquivoLog = Ler(fPasta / "integrador.log");
  EXPECT_EQ(arquivoLog.find("12345678"), std::string::npos);
  EXPECT_EQ(arquivoLog.find("wifi-pw"), std::string::npos);
  // The log file has its own stamp, with a two-digit year and milliseconds.
  EXPECT_NE(arquivoLog.find("04/03/26 13:05:09:000 - Criando arquivo: "), std::string::npos);

  // Copies are grouped in one subfolder per day. The command's copy keeps its lower-case file
  // name, while the answer's copy uses the method as written, with "-resposta-" before the
  // session.
  const fs::path copias = fPasta / "copias/20260304";
  const std::string comando = Ler(copias / "configurarinterfacederedemfe-20260304130509-42.xml");
  EXPECT_NE(comando.find("<Valor>********</Valor>"), std::string::npos) << comando;
  EXPECT_EQ(comando.find("wifi-pw"), std::string::npos);
  EXPECT_NE(Ler(copias / "ConfigurarInterfaceDeRedeMFE-20260304130509-resposta-42.xml").find("<retorno>"),
            std::string::npos);
}

}  // namespace
