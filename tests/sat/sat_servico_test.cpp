/*
 * Drives the SAT service from the sale object to the device journal, the archived files, the
 * dialogs, the printed receipt and the mail. Tests normally obtain a configured and started
 * service from the fixture, seed the stored session number or a device failure, call the service,
 * and then read what reached the device and the disk. The session number links these traces: it is
 * stored, sent as a command argument and built into request file names. The clock and the sleeps
 * are replaced, so file names and waits can be compared exactly.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "base/empresa.h"
#include "base/file_routines.h"
#include "fakes/smtp_stub.h"
#include "sat/dazo_sat.h"
#include "dfe/mail.h"
#include "sat/sat_extrato.h"
#include "sat/sat_integrador.h"
#include "sat/sat_servico_fixture.h"
#include "support/file_bytes.h"

namespace satservicoteste {

// Numbers run from 1 to 999999 and wrap. An uncertain failure such as 6099 makes the next request
// reuse the last number once, so the device can be asked about that very session; a definite
// rejection such as 6005 does not.
TEST_F(SatServicoTeste, NumerosDeSessaoVoltamA1ERepetemUmaVezAposFalhaIncerta) {
  std::shared_ptr<sat::TSat> s = sat::TSatDAZo::GetInstance();
  EXPECT_EQ(s->ProximoNumeroSessao(false, false), 2);  // nothing stored yet: 1 + 1
  GravarSessao(999999);
  EXPECT_EQ(s->ProximoNumeroSessao(false, false), 1);
  EXPECT_EQ(SessaoGravada(), 1);

  GravarSessao(41);
  EXPECT_EQ(s->ProximoNumeroSessao(false, false), 42);
  EXPECT_TRUE(s->VerificarErroPerda(6099));
  EXPECT_EQ(s->ProximoNumeroSessao(false, false), 42);  // the recovery query travels under the sale's number
  EXPECT_EQ(s->ProximoNumeroSessao(false, false), 43);

  EXPECT_FALSE(s->VerificarErroPerda(6005));
  EXPECT_EQ(s->ProximoNumeroSessao(false, false), 44);

  int numero = 0;
  // The integrator draws from the same stored counter, but the service's own current number stays
  // where it was.
  s->GetNumeroSessaoIntegrador(numero);
  EXPECT_EQ(numero, 45);
  EXPECT_EQ(SessaoGravada(), 45);
  EXPECT_EQ(s->NumeroSessao(), 44);
}

// Whichever class is asked first decides the concrete type; asking the other class or the base
// afterwards returns that same object.
TEST_F(SatServicoTeste, UmaInstanciaPorProcessoECriacaoDiretaRecusada) {
  EXPECT_TRUE(sat::TSat::InstanceIsNull());
  std::shared_ptr<sat::TSat> a = sat::TSatDAZo::GetInstance();
  EXPECT_EQ(sat::TSatDAZo::GetInstance(), a);
  EXPECT_EQ(sat::TSatIntegrador::GetInstance(), a);
  EXPECT_EQ(sat::TSat::GetInstance(), a);
  // Drops the registered instance even though this test still holds a reference to it.
  sat::TSat::DeleteInstance();
  EXPECT_TRUE(sat::TSat::InstanceIsNull());
  try {
    sat::TSat::Create();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Para obter um TSat invoque o método GetIntance");
  }
}

TEST_F(SatServicoTeste, TextosDoStatusECodigosDePagamento) {
  EXPECT_EQ(TSatStatus::NivelBateriaToStr(snbMEDIO), "Médio");
  // Parsing ignores case, for the accented letter too, but not the accent itself: without it the
  // text is unknown and gives -1.
  EXPECT_EQ(TSatStatus::StrToNivelBateria("MÉDIO"), snbMEDIO);
  EXPECT_EQ(TSatStatus::StrToNivelBateria("médio"), snbMEDIO);
  EXPECT_EQ(TSatStatus::StrToNivelBateria("Medio"), -1);
  EXPECT_EQ(TSatStatus::StrToStatusLan("não conectado"), sslNAO_CONECTADO);
  EXPECT_EQ(TSatStatus::EstadoOperacaoToStr(sepBLOQUEIO_DESATIVACAO), "BLoqueio desativação");
  TSatStatus st;
  st.NivelBateria = snbBAIXO;
  EXPECT_EQ(st.NivelBateriaToStr(), "Baixo");
  st.Clear();
  EXPECT_EQ(st.NivelBateria, snbALTO);
  // Codes 6 and 14 come out as cash, just like code 1.
  for (const auto& [codigo, esperado] : std::vector<std::pair<int, TfscCodigoMP>>{
           {1, mpDinheiro}, {6, mpDinheiro}, {17, mpPagamentoInstantaneo}, {4, mpCartaodeDebito},
           {90, mpSemPagamento}, {99, mpOutros}, {14, mpDinheiro}})
    EXPECT_EQ(sat::TSat::CodigoMP(codigo), esperado) << codigo;
  // The ICMS field holds codes of both regimes. Asked for the kind it does not hold, the
  // conversion gives cst00 or csosnVazio.
  EXPECT_EQ(sat::TSat::CstCsosnParaCST(sat::icms45), cst45);
  EXPECT_EQ(sat::TSat::CstCsosnParaCST(sat::csosn102), cst00);
  EXPECT_EQ(sat::TSat::CstCsosnParaCSOSN(sat::icms00), csosnVazio);
  EXPECT_EQ(sat::TSat::RegTribISSQNParaPcn(sat::rtiNenhum), RTISSNenhum);
}

// Follows one sale through its traces: stored number 41 becomes 42 in the command, in the
// request's file name and in the settings afterwards.
TEST_F(SatServicoTeste, VendaDePontaAPontaArquivaPedidoEAutorizado) {
  std::shared_ptr<sat::TSat> s = Servico();
  GravarSessao(41);
  sat::TSATDto venda;
  VendaReferencia(venda);
  ASSERT_TRUE(s->EnviarVenda(venda)) << s->GetResposta().MensagemRetorno;

  EXPECT_EQ(venda.Chave.size(), 44u);
  EXPECT_EQ(venda.Chave.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(std::to_string(venda.NumSerie), fakes::sat::kSatSerie);
  EXPECT_GT(venda.NumCFe, 0);
  EXPECT_GT(venda.Data, 0);
  const auto chamadas = Chamadas();
  ASSERT_EQ(chamadas.size(), 1u);
  EXPECT_EQ(chamadas[0][0], "EnviarDadosVenda");
  EXPECT_EQ(chamadas[0][1], "42");
  // The last argument of the journalled call is the sale's XML.
  EXPECT_EQ(chamadas[0].back().find("Café"), std::string::npos);  // accents removed
  EXPECT_EQ(chamadas[0].back().find("<CEST>"), std::string::npos);  // layout 0.07
  EXPECT_TRUE(fs::is_regular_file(Pasta / "CF-e/Env/202203/AD20220305140709-000042-cfe.xml"));
  EXPECT_TRUE(fs::is_regular_file(Pasta / ("CF-e/Aut/202203/" + venda.Chave + "-cfe.xml")));
  EXPECT_EQ(SessaoGravada(), 42);

  // The pending retry is given up when the next request is archived: file and command agree.
  s->VerificarErroPerda(6099);
  // Moving the clock on gives the second request a different time in its name, and its number is
  // 43 in both file and command; reusing 42 would have been the retry.
  Agora = EncodeDateTime(2022, 3, 5, 14, 8, 0);
  sat::TSATDto outra;
  VendaReferencia(outra);
  ASSERT_TRUE(s->EnviarVenda(outra));
  EXPECT_EQ(Chamadas().back()[1], "43");
  EXPECT_TRUE(fs::is_regular_file(Pasta / "CF-e/Env/202203/AD20220305140800-000043-cfe.xml"));
}

TEST_F(SatServicoTeste, CestSoApartirDoLeiaute008) {
  // The version is accepted with a decimal comma. CEST is written from this layout on and left out
  // in 0.07.
  std::shared_ptr<sat::TSat> s = Servico("0,08");
  sat::TSATDto venda;
  VendaReferencia(venda);
  s->EnviarVenda(venda);
  // The send result is not checked, so this stops the test before indexing an empty journal.
  ASSERT_FALSE(Chamadas().empty());
  EXPECT_NE(Chamadas()[0].back().find("<CEST>1700100</CEST>"), std::string::npos);
}

// The device processes the sale but its reply is lost. The service waits 1500 ms, asks for session
// 42 once and takes the key from that answer, without sending the sale again or asking the user.
TEST_F(SatServicoTeste, RespostaPerdidaConsultaASessaoUmaVezSemPergunta) {
  std::shared_ptr<sat::TSat> s = Servico();
  GravarSessao(41);
  AlterarEstado({{"falha", "resposta_perdida"}, {"falha_funcao", "EnviarDadosVenda"}});
  sat::TSATDto venda;
  VendaReferencia(venda);
  ASSERT_TRUE(s->EnviarVenda(venda));
  EXPECT_EQ(ChamadasDe("EnviarDadosVenda"), 1);
  ASSERT_EQ(ChamadasDe("ConsultarNumeroSessao"), 1);
  const auto consulta = Chamadas().back();
  // The query travels as session 42 and also asks about 42: the number is both its own session and
  // its argument.
  EXPECT_EQ(consulta[1], "42");
  EXPECT_EQ(consulta.back(), "42");
  EXPECT_EQ(Pausas, std::vector<int>{1500});
  EXPECT_TRUE(Dialogos.CallsOf(TDialogCallKind::MensagemTempo).empty());
  const auto status = Dialogos.CallsOf(TDialogCallKind::MostrarStatus);
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0].Titulo, "Status do componente SAT/MFe");
  EXPECT_EQ(status[0].Texto, "Consultando CF-e...");
  EXPECT_EQ(venda.Chave.size(), 44u);
}

// When the query fails as well, the outcome is unknown and the user is asked. The sale is still
// sent just once, since a repeat could issue a second receipt.
TEST_F(SatServicoTeste, ConsultaIncertaPerguntaENaoDesiste) {
  std::shared_ptr<sat::TSat> s = Servico();
  AlterarEstado({{"falha", "sem_resposta"}, {"falha_funcao", "EnviarDadosVenda"}});
  Dialogos.QueueMensagemTempo(7);
  sat::TSATDto venda;
  VendaReferencia(venda);
  // During the wait the device stops answering the query too.
  SetSleepHandler([this](int ms) {
    // Replaces the fixture's handler, so it has to record the pause itself. Changing the state
    // here makes the failure move from the sale to the query exactly between the two calls.
    Pausas.push_back(ms);
    AlterarEstado({{"falha_funcao", "ConsultarNumeroSessao"}});
  });
  EXPECT_FALSE(s->EnviarVenda(venda));
  const auto perguntas = Dialogos.CallsOf(TDialogCallKind::MensagemTempo);
  ASSERT_EQ(perguntas.size(), 1u);
  EXPECT_EQ(perguntas[0].Texto, "Erro: Sem resposta do SAT/MFe.\rDeseja consultar se cupom foi emitido?");
  EXPECT_EQ(perguntas[0].Titulo, "SAT/MFe");
  EXPECT_EQ(ChamadasDe("EnviarDadosVenda"), 1);
}

// A definite rejection leaves nothing to find out, so there is neither a query nor a dialog.
TEST_F(SatServicoTeste, Rejeicao6005FalhaSemPerguntaNemConsulta) {
  std::shared_ptr<sat::TSat> s = Servico();
  AlterarEstado({{"falha", "6005"}, {"falha_funcao", "EnviarDadosVenda"}});
  sat::TSATDto venda;
  VendaReferencia(venda);
  EXPECT_FALSE(s->EnviarVenda(venda));
  EXPECT_EQ(ChamadasDe("ConsultarNumeroSessao"), 0);
  EXPECT_TRUE(Dialogos.Calls().empty());
  EXPECT_EQ(s->GetResposta().CodigoDeRetorno, 6005);
}

TEST_F(SatServicoTeste, RegrasDaVendaAntesDeEnviar) {
  std::shared_ptr<sat::TSat> s = Servico();
  try {
    // The typed null selects the overload that takes a pointer; the other tests pass a reference.
    s->EnviarVenda(static_cast<sat::TSATDto*>(nullptr));
    FAIL();
  } catch (const ESat& e) {
    EXPECT_STREQ(e.what(), "Informe o número da venda.");
  }
  sat::TSATDto vazia;
  EXPECT_THROW(
      {
        try {
          s->EnviarVenda(vazia);
        } catch (const ESat& e) {
          // Checks the text inside and rethrows, so that the outer expectation still sees the
          // exception and its type.
          EXPECT_STREQ(e.what(), "Informe no mínimo um item.");
          throw;
        }
      },
      ESat);
  sat::TSATDto curta;
  VendaReferencia(curta);
  // 50.00 paid with 49.99: a single cent short is already refused.
  curta.Itens[0]->Produto.SetValUnitario(Currency(50));
  curta.Pagamento[0]->SetValor(Currency::Parse("49.99"));
  try {
    s->EnviarVenda(curta);
    FAIL();
  } catch (const ESat& e) {
    EXPECT_STREQ(e.what(), "Valor pago inferior ao valor da venda");
  }
  // The three refusals happen before any command reaches the device.
  EXPECT_TRUE(Chamadas().empty());

  sat::TSATDto combustivel;
  VendaReferencia(combustivel);
  combustivel.Itens[0]->Produto.CFOP = "5656";
  ASSERT_TRUE(s->EnviarVenda(combustivel));
  // With this CFOP the XML carries a value that the sale object does not supply.
  EXPECT_NE(Chamadas().back().back().find("999999999"), std::string::npos);
}

// The steps build on one another: the sale takes session 42 and the cancellation 43, and the empty
// argument makes the service cancel the sale it has just sent.
TEST_F(SatServicoTeste, CancelamentoTesteFimAFimEOperacoesDoDispositivo) {
  std::shared_ptr<sat::TSat> s = Servico();
  GravarSessao(41);
  sat::TSATDto venda;
  VendaReferencia(venda);
  ASSERT_TRUE(s->EnviarVenda(venda));
  ASSERT_TRUE(s->Cancelar(""));
  EXPECT_EQ(s->GetResposta().CodigoDeRetorno, 7000);
  // The request is filed under the sale's key and the new session, in the folder for requests; the
  // authorised cancellation goes to its own folder.
  EXPECT_TRUE(fs::is_regular_file(Pasta / ("CF-e/Env/202203/ADC" + venda.Chave + "-000043-cfe.xml")));
  EXPECT_TRUE(fs::is_regular_file(Pasta / ("CF-e/Canc/202203/" + venda.Chave + "-cfe.xml")));

  EXPECT_TRUE(s->TesteFimAFim());
  EXPECT_EQ(s->GetResposta().CodigoDeRetorno, 9000);

  s->AssociarAssinatura("11111111111111", "11111111111111", cfeteste::SignAC());
  EXPECT_EQ(Chamadas().back()[0], "AssociarAssinatura");
  // Both 14-digit numbers reach the device joined into one argument of 28 digits.
  EXPECT_EQ(Chamadas().back()[3], std::string(28, '1'));

  try {
    // An unknown state code is refused with an exception; 35 passes and reaches the device.
    s->Ativar("14200166000166", 34);
    FAIL();
  } catch (const ESat& e) {
    EXPECT_STREQ(e.what(), "Código da UF inválido.");
  }
  s->Ativar("14200166000166", 35);
  EXPECT_EQ(Chamadas().back()[0], "AtivarSAT");

  const std::string linha = s->ConsultarNumeroSessao(0);
  EXPECT_NE(linha.find(" Informe no número da sessão."), std::string::npos);
  // The line starts with a numeric code of at least five digits, followed by the message.
  EXPECT_EQ(linha.substr(0, 5).find_first_not_of("0123456789"), std::string::npos);
  std::string consulta;
  s->ConsultarSat(consulta);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(consulta.rfind("08000 ", 0), 0u) << consulta;
  EXPECT_TRUE(s->Ativo());
  // No function is named in this test, so the failure also hits the query behind Ativo, which
  // answers false instead of raising.
  AlterarEstado({{"falha", "sem_resposta"}});
  EXPECT_FALSE(s->Ativo());

  EXPECT_THROW(s->TrocarCodigoAtivacao(stcAtivacao, "", "x"), ESat);
  EXPECT_THROW(s->SetConfigSat(nullptr), ESat);
  try {
    // The line above already proves the raise; this second call exists only to read its text.
    s->SetConfigSat(nullptr);
  } catch (const ESat& e) {
    EXPECT_STREQ(e.what(), "Informe as configorações do SAT.");
  }
}

// The hourglass must be taken down on every way out exercised here: normal return, broken sale
// rule and refused argument.
TEST_F(SatServicoTeste, AmpulhetaRestauradaAposSucessoEErro) {
  std::shared_ptr<sat::TSat> s = Servico();
  // Created after the service has started, so the start-up is not counted.
  satteste::TAmpulhetaRegistrada ampulheta;
  sat::TSATDto venda;
  VendaReferencia(venda);
  ASSERT_TRUE(s->EnviarVenda(venda));
  EXPECT_TRUE(ampulheta.MostradaERestaurada());

  // Rule violations and device errors leave through the raise.
  ampulheta.Zerar();
  EXPECT_THROW(s->Ativar("14200166000166", 34), ESat);
  EXPECT_TRUE(ampulheta.MostradaERestaurada());
  ampulheta.Zerar();
  sat::TSATDto semItens;
  EXPECT_THROW(s->EnviarVenda(semItens), ESat);
  EXPECT_TRUE(ampulheta.MostradaERestaurada());
  ampulheta.Zerar();
  EXPECT_THROW(s->TrocarCodigoAtivacao(stcAtivacao, "", "x"), ESat);
  EXPECT_TRUE(ampulheta.MostradaERestaurada());
  ampulheta.Zerar();
  std::string linha;
  s->ConsultarSat(linha);
  EXPECT_TRUE(s->Parar());
  EXPECT_TRUE(ampulheta.MostradaERestaurada());
  // One for the query and one for the stop.
  EXPECT_EQ(ampulheta.Mostrada, 2);
}

// Covers the period search and the order in which the mail checks answer: XML first, then whether
// an address was given, then its form, and the server settings last.
TEST_F(SatServicoTeste, PastasDoPeriodoXmlCarregadoEEmail) {
  std::shared_ptr<sat::TSat> s = Servico();
  EXPECT_EQ(s->GetXML().Mensage, "Xml não carregada.");
  EXPECT_EQ(s->EnviarEmail("", "a@b.com").Mensage, "Informe a xml.");
  for (const char* p : {"CF-e/Aut/202401", "CF-e/Canc/202401", "CF-e/Aut/202403", "CF-e/Canc/202402"})
    fs::create_directories(Pasta / p);
  // Days are ignored and whole months count, so January 31 to March 1 covers three months. Folders
  // that do not exist are skipped, and within a month authorised files come before cancelled ones.
  auto r = s->GetXMLsPeriodo(EncodeDate(2024, 1, 31), EncodeDate(2024, 3, 1));
  EXPECT_FALSE(r.HasError);
  const std::string base = Pasta.Path().string() + "/CF-e/";
  EXPECT_EQ(r.Value, (std::vector<std::string>{base + "Aut/202401/", base + "Canc/202401/", base + "Canc/202402/",
                                               base + "Aut/202403/"}));
  // A reversed period is an error with an empty list, not an empty success.
  auto vazio = s->GetXMLsPeriodo(EncodeDate(2024, 3, 1), EncodeDate(2024, 1, 1));
  EXPECT_TRUE(vazio.HasError);
  EXPECT_TRUE(vazio.Value.empty());

  sat::TSATDto venda;
  VendaReferencia(venda);
  ASSERT_TRUE(s->EnviarVenda(venda));
  // The sale just sent leaves its XML loaded, so an empty argument now gets past the first mail
  // check.
  EXPECT_FALSE(s->GetXML().HasError);
  EXPECT_EQ(s->EnviarEmail("", "").Mensage, "Informe o Email.");
  EXPECT_EQ(s->EnviarEmail("", "vendas@").Mensage, "Email inválido.");
  EXPECT_EQ(s->EnviarEmail("", "vendas@loja.com.br").Mensage, "Dados do servidor de email inválido.");
}

// With no printer configured both calls return silently; once a model is set, the same calls lead
// to a message when printing fails.
TEST_F(SatServicoTeste, SemImpressoraNadaImprimeNemMostra) {
  std::shared_ptr<sat::TSat> s = Servico();
  s->ImprimirCFe("");
  s->ImprimirCFeCancelado("");
  EXPECT_TRUE(Dialogos.Calls().empty());
}

// Starting the service clears leftovers of the exchange. It deletes .xml and .tmp files directly
// inside the configured folders, whatever the case of the extension, and leaves other files,
// subfolders and the rest of the program folder alone.
TEST_F(SatServicoTeste, IniciarLimpaSoArquivosDoIntegradorNasPastasConfiguradas) {
  const fs::path entrada = Pasta / "in", saida = Pasta / "out";
  fs::create_directories(entrada / "sub");
  fs::create_directories(saida);
  for (const fs::path& f : {entrada / "a.xml", entrada / "b.tmp", entrada / "nota.txt", entrada / "sub/c.xml",
                            saida / "d.XML", Pasta / "fora.xml"})
    std::ofstream(f) << "x";
  // Obtained by hand, because the exchange folders have to be in the settings before Iniciar runs.
  std::shared_ptr<sat::TSat> s = sat::TSatDAZo::GetInstance();
  sat::TConfigSat c = Config();
  c.DirInput = entrada.string();
  c.DirOutput = saida.string();
  s->SetConfigSat(&c);
  s->Iniciar();
  EXPECT_FALSE(fs::exists(entrada / "a.xml"));
  EXPECT_FALSE(fs::exists(entrada / "b.tmp"));
  EXPECT_FALSE(fs::exists(saida / "d.XML"));
  EXPECT_TRUE(fs::exists(entrada / "nota.txt"));
  EXPECT_TRUE(fs::exists(entrada / "sub/c.xml"));
  EXPECT_TRUE(fs::exists(Pasta / "fora.xml"));
}

TEST_F(SatServicoTeste, RedeCopiadaPeloNomeDaCriptografia) {
  std::shared_ptr<sat::TSat> s = sat::TSatDAZo::GetInstance();
  sat::TConfigRede r;
  r.Criptografia = sat::cwfWPA_PERSONAL;
  r.SSID = "loja";
  s->SetConfigRede(&r);
  // The two enums are separate types, so the encryption has to be translated on its way to the
  // component.
  EXPECT_EQ(s->Componente().Rede().seg, segWPA_PERSONAL);
  // Reading back still gives cwfWPA_PERSONAL although the component now holds segWPA2.
  s->Componente().Rede().seg = segWPA2;
  sat::TConfigRede lida;
  s->GetConfigRede(lida);
  EXPECT_EQ(lida.Criptografia, sat::cwfWPA_PERSONAL);
  EXPECT_EQ(lida.SSID, "loja");
}

}  // namespace satservicoteste

namespace satservicoteste {

// Adds the choice of a receipt printer, which must be made before the service is created.
class SatImpressaoTeste : public SatServicoTeste {
 protected:
  void Modelo(int fabricante) {
    TBaseConfig().GravarValor("MiniImpressora", "fabricante", fabricante);
    // Drops the settings already loaded, so the next access reads the model just written to the
    // file.
    TConfigIni::DeleteInstance();
  }
};

// A printing failure must not escape into the sale, which is already authorised by then: it turns
// into one message, with a different text for receipt and cancellation.
TEST_F(SatImpressaoTeste, ErroDaImpressoraViraMensagemSemExcecao) {
  Modelo(1);
  std::shared_ptr<sat::TSat> s = Servico();
  EXPECT_NO_THROW(s->ImprimirCFe((Pasta / "nao-existe.xml").string()));
  ASSERT_EQ(Dialogos.CallsOf(TDialogCallKind::Mensagem).size(), 1u);
  const TDialogCall m = Dialogos.CallsOf(TDialogCallKind::Mensagem)[0];
  EXPECT_EQ(m.Texto, "Erro ao imprimir CFe, por favor verifique a impressora");
  EXPECT_EQ(m.Titulo, "SAT");
  EXPECT_EQ(m.Flags, 16);
  EXPECT_NO_THROW(s->ImprimirCFeCancelado(""));
  EXPECT_EQ(Dialogos.Last().Texto, "Erro ao imprimir cancelamento, por favor verifique a impressora");
}

TEST_F(SatImpressaoTeste, ExtratoEscPosAvancaQuatroLinhasAntesDoCorte) {
  Modelo(8);
  const fs::path captura = Pasta / "bobina.prn";
  // The port is an ordinary file, so the bytes meant for the printer can be read back.
  TConfigIni::GetInstance().MiniImpressora().SetPorta(captura.string());
  std::shared_ptr<sat::TSat> s = Servico();
  sat::TSATDto venda;
  VendaReferencia(venda);
  ASSERT_TRUE(s->EnviarVenda(venda)) << s->GetResposta().MensagemRetorno;
  s->ImprimirCFe("");
  EXPECT_TRUE(Dialogos.Calls().empty());
  const std::string impresso = ReadFileBytes(captura);
  // GS V is the ESC/POS cut command. Four feed lines must stand right before it, and the next
  // check rules out a fifth.
  EXPECT_NE(impresso.find(" \n \n \n \n\x1DV"), std::string::npos) << impresso.size();
  EXPECT_EQ(impresso.find(" \n \n \n \n \n\x1DV"), std::string::npos);
}

TEST_F(SatImpressaoTeste, ExtratoEmBandasLevaOLogoQuandoExiste) {
  Modelo(2);
  fs::create_directories(Pasta / "Imagens");
  std::ofstream(Pasta / "Imagens/logoMini.bmp") << "BM";
  std::shared_ptr<sat::TSat> s = Servico();
  // The cast shows that this printer model selected the banded report, whose paper width is
  // checked next.
  auto* extrato = dynamic_cast<TDAZoSATExtratoReportClass*>(s->Componente().Extrato());
  ASSERT_NE(extrato, nullptr);
  EXPECT_EQ(dynamic_cast<TDAZoSATExtratoReportClass*>(extrato)->LarguraBobina, 275);
  s->ImprimirCFe("");  // nothing held: the message, after the logo was chosen
  EXPECT_EQ(extrato->Logo, (Pasta / "Imagens/logoMini.bmp").string());
  EXPECT_FALSE(extrato->LogoAutoSize);
  // The logo is looked up again at each print, so removing the file empties the property instead
  // of leaving a stale path.
  fs::remove(Pasta / "Imagens/logoMini.bmp");
  s->ImprimirCFe("");
  EXPECT_EQ(extrato->Logo, "");
}

}  // namespace satservicoteste

namespace satservicoteste {

// Sends the XML of the last sale through a local SMTP server with StartTLS, then takes the
// received message apart: subject, text, attachment name and login.
TEST_F(SatServicoTeste, EmailDoCFeComAssuntoECorpoPeloServidorConfigurado) {
  fakes::TSmtpStubOptions opcoes;
  opcoes.security = fakes::TSmtpSecurity::StartTls;
  fakes::TSmtpStub stub(opcoes);
  std::shared_ptr<sat::TSat> s = Servico();
  sat::TSATDto venda;
  VendaReferencia(venda);
  ASSERT_TRUE(s->EnviarVenda(venda));
  DadosEmpresa.RazaoSocial = "Mercearia Boa Vista Ltda";
  TDAZoMail& m = s->Mail();
  m.Host = "127.0.0.1";
  // The stub picks its port, so it has to exist before the mail settings are filled in.
  m.Port = std::to_string(stub.Port());
  m.Username = "loja";
  m.Password = "segredo";
  m.From = "loja@example.com";
  m.FromName = "Loja";
  // Lets the client verify the certificate that the stub presents.
  m.SMTP().Settings().caFile = stub.CaFile();
  const TReturnBoolean r = s->EnviarEmail("", "cliente@example.com");
  // The company data are global; they are restored before the checks, because a failing ASSERT
  // would leave the test at once.
  DadosEmpresa = TEmpresa{};
  EXPECT_FALSE(r.HasError) << r.Mensage;
  ASSERT_EQ(stub.Messages().size(), 1u);
  const std::string& dados = stub.Messages()[0].data;
  EXPECT_NE(dados.find("Mercearia Boa Vista Ltda - Nota Fiscal NF: " + std::to_string(venda.NumCFe)), std::string::npos);
  // The plain text part, in Base64.
  const size_t inicio = dados.find("Message text\r\n\r\n") + 16;
  // The marker is 12 + 4 = 16 characters long, so the text starts right behind it and ends at the
  // next blank line.
  std::string texto = dados.substr(inicio, dados.find("\r\n\r\n", inicio) - inicio);
  // Base64 in mail is wrapped into lines; the breaks are taken out before decoding.
  for (size_t i; (i = texto.find("\r\n")) != std::string::npos;) texto.erase(i, 2);
  EXPECT_EQ(DecodificarBase64(texto).rfind("Segue em anexo o cupom fiscal eletrônica NF: " +
                                               std::to_string(venda.NumCFe) + " Chave de Acesso: " + venda.Chave,
                                           0),
            0u);
  EXPECT_NE(dados.find("filename=\"AD" + venda.Chave + ".xml\""), std::string::npos);
  ASSERT_FALSE(stub.Sessions().empty());
  // Both lists are checked before their first element is read.
  ASSERT_FALSE(stub.Sessions()[0].credentials.empty());
  EXPECT_TRUE(stub.Sessions()[0].credentials[0].second);  // the login went over TLS
}

}  // namespace satservicoteste
