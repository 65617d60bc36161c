/*
 * Checks the payment-validator commands and answers, first as text alone and then in a full
 * exchange. The Vfpe tests fill command objects and compare their XML with documents built by the
 * local helpers, and give XML or plain text to the answer objects to see which fields they fill.
 * The VfpeTroca tests send the same commands through the integrator object to a simulator, whose
 * journal shows what arrived, and look at the log and backup copies. The test key is a global
 * setting, so the Vfpe fixture clears it after each test.
 */
#include "sat/vfpe.h"

#include <gtest/gtest.h>

#include <string>

#include "integrador_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kChaveValidadorVfpe = "chave-do-contribuinte";
// A key of the test environment's form; the real one is a setting.
constexpr const char* kChaveTeste = "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9";

// Builds one parameter as the commands write it, with a self-closed Valor when the value is empty.
// It does not escape anything, so a caller expecting special characters must pass them already
// escaped.
std::string P(const std::string& nome, const std::string& valor) {
  return "<Parametro><Nome>" + nome + "</Nome>" + (valor.empty() ? "<Valor/>" : "<Valor>" + valor + "</Valor>") +
         "</Parametro>";
}

// The validator key sits in the constructor block, apart from the method's own parameters. The
// result is compared as a whole text, so params must list the parameters in exactly the order the
// command writes them.
std::string Documento(int sessao, const std::string& metodo, const std::string& chave, const std::string& params) {
  return "<Integrador><Identificador><Valor>" + std::to_string(sessao) +
         "</Valor></Identificador><Componente Nome=\"VFP-e\"><Metodo Nome=\"" + metodo +
         "\"><Construtor><Parametros>" + P("chaveAcessoValidador", chave) + "</Parametros></Construtor><Parametros>" +
         params + "</Parametros></Metodo></Componente></Integrador>";
}

// The total 1234.5 is chosen because the two number forms write it differently, as 1234.50 or
// 1234,5. The anti-fraud flag is left unset on purpose of the expected text, which shows it as
// false.
TEnviarPagamento Pagamento(const std::string& chave) {
  TEnviarPagamento e;
  e.Identificador = 77;
  e.ChaveAcessoValidador = chave;
  e.ChaveRequisicao = "REQ-1";
  e.Estabelecimento = "EST9";
  e.SerialPOS = "POS123";
  e.CNPJ = "14200166000166";
  e.IcmsBase = 100;
  e.ValorTotalVenda = 1234.5;
  e.HabilitarMultiplosPagamentos = true;
  e.CodigoMoeda = "BRL";
  e.EmitirCupomNFCE = false;
  e.OrigemPagamento = "Mesa 5";
  return e;
}

class Vfpe : public ::testing::Test {
 protected:
  // The test key outlives the command objects. If it stayed set, a later test using that key would
  // get the other number form.
  void TearDown() override { SetChaveAcessoValidadorTeste(""); }
};

TEST_F(Vfpe, EnviarPagamentoComChaveComumEDeTeste) {
  SetChaveAcessoValidadorTeste(kChaveTeste);
  // The total is passed in as text because, apart from the key, it is the one part that differs
  // between the two forms.
  auto esperado = [](const std::string& chave, const std::string& total) {
    return Documento(77, "EnviarPagamento", chave,
                     P("ChaveRequisicao", "REQ-1") + P("Estabelecimento", "EST9") + P("SerialPos", "POS123") +
                         P("Cnpj", "14200166000166") + P("IcmsBase", "100.00") + P("ValorTotalVenda", total) +
                         P("HabilitarMultiplosPagamentos", "true") + P("HabilitarControleAntiFraude", "false") +
                         P("CodigoMoeda", "BRL") + P("EmitirCupomNFCE", "false") + P("OrigemPagamento", "Mesa 5"));
  };
  EXPECT_EQ(Pagamento(kChaveValidadorVfpe).AsXMLString(), esperado(kChaveValidadorVfpe, "1234.50"));
  // With the test key the total takes a decimal comma and no padding, while IcmsBase keeps its two
  // decimals with a point, 100.00.
  EXPECT_EQ(Pagamento(kChaveTeste).AsXMLString(), esperado(kChaveTeste, "1234,5"));
  TEnviarPagamento inteiro = Pagamento(kChaveTeste);
  inteiro.ValorTotalVenda = 12;
  // A whole total in this form has no decimal part at all: 12, not 12.00.
  EXPECT_NE(inteiro.AsXMLString().find(P("ValorTotalVenda", "12")), std::string::npos);
  // Without a test key set, no key (not even an empty one) takes the other form.
  SetChaveAcessoValidadorTeste("");
  EXPECT_NE(Pagamento("").AsXMLString().find(P("ValorTotalVenda", "1234.50")), std::string::npos);
}

TEST_F(Vfpe, StatusVerificacaoERespostaFiscal) {
  TStatusPagamento s;
  s.Identificador = 5;
  s.ChaveAcessoValidador = kChaveValidadorVfpe;
  s.CodigoAutorizacao = "AUT";
  s.Bin = "412345";
  // The accent is dropped on writing, so the expected document has JOAO.
  s.DonoCartao = "JOÃO";
  s.DataExpiracao = "12/29";
  s.InstituicaoFinanceira = "BANCO";
  s.Parcelas = 3;
  s.CodigoPagamento = "PG";
  s.ValorPagamento = 10.5;
  s.IDFila = 99;
  s.Tipo = "1";
  s.UltimosQuatroDigitos = 4321;
  EXPECT_EQ(s.AsXMLString(),
            Documento(5, "EnviarStatusPagamento", kChaveValidadorVfpe,
                      P("CodigoAutorizacao", "AUT") + P("Bin", "412345") + P("DonoCartao", "JOAO") +
                          P("DataExpiracao", "12/29") + P("InstituicaoFinanceira", "BANCO") + P("Parcelas", "3") +
                          P("CodigoPagamento", "PG") + P("ValorPagamento", "10.50") + P("idFila", "99") +
                          P("Tipo", "1") + P("UltimosQuatroDigitos", "4321")));

  // The session number, queue id and CNPJ are left unset to show that unset fields are still
  // written, as 0 or as an empty value, rather than left out.
  TVerificarStatusValidador v;
  v.ChaveAcessoValidador = kChaveValidadorVfpe;
  EXPECT_EQ(v.AsXMLString(), Documento(0, "VerificarStatusValidador", kChaveValidadorVfpe, P("idFila", "0") + P("cnpj", "")));

  TRespostaFiscal r;
  r.Identificador = 8;
  r.ChaveAcessoValidador = kChaveValidadorVfpe;
  r.IDFila = 99;
  r.ChaveAcesso = "35260314200166000166590000000010000010000011";
  r.Nsu = "123";
  r.NumerodeAprovacao = "456";
  r.Bandeira = "VISA";
  r.Adquirente = "ADQ";
  r.CNPJ = "14200166000166";
  // The CDATA marks are handled as ordinary characters: the writer escapes them along with the
  // text inside, so the receiver gets them back as part of the value.
  r.ImpressaoFiscal = "<![CDATA[CUPOM <1>]]>";
  r.NumeroDocumento = "10";
  EXPECT_EQ(r.AsXMLString(),
            Documento(8, "RespostaFiscal", kChaveValidadorVfpe,
                      P("idFila", "99") + P("ChaveAcesso", r.ChaveAcesso) + P("Nsu", "123") +
                          P("NumerodeAprovacao", "456") + P("Bandeira", "VISA") + P("Adquirente", "ADQ") +
                          P("CNPJ", "14200166000166") + P("ImpressaoFiscal", "&lt;![CDATA[CUPOM &lt;1&gt;]]&gt;") +
                          P("NumeroDocumento", "10")));
  // Clear empties texts and sets numbers to 0, so that one command object can be filled again
  // without leftovers.
  r.Clear();
  EXPECT_EQ(r.ChaveAcesso, "");
  EXPECT_EQ(r.IDFila, 0);
}

// Reading uses a flat form with one element per field, not the Parametro list that AsXMLString
// writes, so this is not a round trip of that output.
TEST_F(Vfpe, EnviarPagamentoLidoDeVolta) {
  TEnviarPagamento e;
  // These two are set before reading because the text below does not contain them: the checks at
  // the end show that reading leaves them as they were.
  e.HabilitarControleAntiFraude = true;
  e.CodigoMoeda = "BRL";
  e.SetAsXMLString(
      "<x><identificador>12</identificador><chaveAcessoValidador>K</chaveAcessoValidador><chaveRequisicao>R"
      "</chaveRequisicao><Estabelecimento>E</Estabelecimento><CNPJ>1</CNPJ><SerialPOS>S</SerialPOS><IcmsBase>"
      "10.25</IcmsBase><ValorTotalVenda>99.9</ValorTotalVenda></x>");
  EXPECT_EQ(e.Identificador, 12);
  EXPECT_EQ(e.ChaveAcessoValidador, "K");
  EXPECT_EQ(e.ChaveRequisicao, "R");
  EXPECT_EQ(e.Estabelecimento, "E");
  EXPECT_EQ(e.CNPJ, "1");
  EXPECT_EQ(e.SerialPOS, "S");
  EXPECT_DOUBLE_EQ(e.IcmsBase, 10.25);
  EXPECT_DOUBLE_EQ(e.ValorTotalVenda, 99.9);
  // Fields outside Clear keep their values.
  EXPECT_TRUE(e.HabilitarControleAntiFraude);
  EXPECT_EQ(e.CodigoMoeda, "BRL");
}

TEST_F(Vfpe, RespostasLidas) {
  // The common start of the answers, left without its closing Integrador tag: each use adds its
  // own Resposta block and then closes the document.
  const std::string veredito =
      "<Integrador><Identificador><Valor>3</Valor></Identificador><IntegradorResposta><Codigo>AP</Codigo>"
      "<Valor>ok</Valor></IntegradorResposta>";
  TRespostaPagamento p;
  // The element names are in mixed case on purpose of the check: idpagamento in small letters and
  // MENSAGEM in capitals still fill their fields.
  p.SetXML(veredito + "<Resposta><idpagamento>1001</idpagamento><MENSAGEM>Pagamento enviado</MENSAGEM>"
                      "<StatusPagamento>X</StatusPagamento></Resposta></Integrador>");
  EXPECT_EQ(p.IDPagamento, 1001);
  EXPECT_EQ(p.Mensagem, "Pagamento enviado");
  EXPECT_EQ(p.StatusPagamento, "X");
  EXPECT_EQ(p.IntegradorResposta.Identificador, 3);
  EXPECT_EQ(p.IntegradorResposta.Codigo, "AP");
  // A new text clears what the last one gave.
  p.SetXML("<Integrador/>");
  EXPECT_EQ(p.IDPagamento, 0);
  EXPECT_EQ(p.IntegradorResposta.Codigo, "");
  // The text is kept as given, even when no field could be read from it.
  EXPECT_EQ(p.XML(), "<Integrador/>");

  TRespostaVerificarStatusValidador v;
  v.SetXML(veredito + "<Resposta><CodigoAutorizacao>A</CodigoAutorizacao><Bin>41</Bin><DonoCartao>D</DonoCartao>"
                      "<DataExpiracao>12/29</DataExpiracao><InstituicaoFinanceira>I</InstituicaoFinanceira>"
                      "<Parcelas>2</Parcelas><UltimosQuatroDigitos>4321</UltimosQuatroDigitos><CodigoPagamento>C"
                      "</CodigoPagamento><ValorPagamento>150.75</ValorPagamento><idFila>9</idFila><Tipo>1</Tipo>"
                      "<retorno>r</retorno></Resposta></Integrador>");
  EXPECT_EQ(v.CodigoAutorizacao, "A");
  EXPECT_EQ(v.Bin, "41");
  EXPECT_EQ(v.DonoCartao, "D");
  EXPECT_EQ(v.DataExpiracao, "12/29");
  EXPECT_EQ(v.InstituicaoFinanceira, "I");
  EXPECT_EQ(v.Parcelas, 2);
  EXPECT_EQ(v.UltimosQuatroDigitos, 4321);
  EXPECT_EQ(v.CodigoPagamento, "C");
  EXPECT_DOUBLE_EQ(v.ValorPagamento, 150.75);
  EXPECT_EQ(v.IDFila, 9);
  EXPECT_EQ(v.Tipo, "1");
  EXPECT_EQ(v.Retorno, "r");
  EXPECT_EQ(v.IntegradorResposta.Codigo, "AP");

  TRespostaStatusPagamento s;
  s.SetXML(veredito + "<Resposta><retorno>recebido</retorno></Resposta></Integrador>");
  EXPECT_EQ(s.Retorno, "recebido");
  EXPECT_EQ(s.IntegradorResposta.Identificador, 3);
  // This answer may also come as plain text. Without the word "retorno" in it, the whole text
  // becomes Retorno, and the session number 3 from the previous document goes back to 0.
  s.SetAsXMLString("Status recebido pelo validador");
  EXPECT_EQ(s.Retorno, "Status recebido pelo validador");
  EXPECT_EQ(s.IntegradorResposta.Identificador, 0);
  // The word in any case is enough to read the text as a document.
  s.SetXML("sem RetOrno aqui");
  // The text is taken for a document because it holds the word, but there is no such element in
  // it, so the result is empty and not the sentence itself.
  EXPECT_EQ(s.Retorno, "");

  TRetornoRespostaFiscal f;
  f.SetXML(veredito + "<Resposta><retorno>RF-9</retorno></Resposta></Integrador>");
  EXPECT_EQ(f.IdRespostaFiscal, "RF-9");
  // The fiscal answer follows the same pattern: a bare text becomes the id as it stands.
  f.SetXML("ID-77");
  EXPECT_EQ(f.IdRespostaFiscal, "ID-77");
}

// The operations against the simulated integrator.
class VfpeTroca : public integradorteste::IntegradorTempoSimulado {
 protected:
  void SetUp() override {
    // Must come first, since the lines after it use the Simulador and Integrador objects of the
    // base fixture.
    IntegradorTempoSimulado::SetUp();
    Simulador->Modo.chaveValidador = kChaveValidadorVfpe;
    Integrador->OnGetNumeroSessao = [](int& n) { n = 555; };
  }
};

TEST_F(VfpeTroca, EnviarPagamentoNomeadoPeloMetodoEPelaSessao) {
  TEnviarPagamento e = Pagamento(kChaveValidadorVfpe);
  const auto r = Integrador->EnviarPagamento(e);
  // Sending writes the session number into the caller's own command, replacing the 77 that
  // Pagamento had set.
  EXPECT_EQ(e.Identificador, 555);
  ASSERT_EQ(Simulador->Diario().size(), 1u);
  const fakes::TComandoRecebido& c = Simulador->Diario()[0];
  // The file is named after the method in small letters, a hyphen and the session number.
  EXPECT_EQ(c.arquivo, "enviarpagamento-555.xml");
  EXPECT_EQ(c.componente, "VFP-e");
  EXPECT_EQ(c.metodo, "EnviarPagamento");
  EXPECT_EQ(c.construtor.at(0).second, kChaveValidadorVfpe);
  EXPECT_EQ(r->IDPagamento, 1001);
  EXPECT_EQ(r->Mensagem, fakes::kMensagemPagamentoEnviado);
  EXPECT_EQ(r->IntegradorResposta.Codigo, "AP");
  EXPECT_EQ(r->IntegradorResposta.Identificador, 555);
  // The last answer is held in UTF-8 and the answer object's text in Windows-1252, so one is
  // converted before comparing. This has to run before the next send, which replaces the last
  // answer.
  EXPECT_EQ(r->XML(), Utf8ToWin1252(Integrador->UltimaResposta(), TUnmappable::Refuse));

  // A wrong key: the integrator's own error, no exception.
  TEnviarPagamento errado = Pagamento("outra");
  const auto ee = Integrador->EnviarPagamento(errado);
  EXPECT_EQ(ee->IntegradorResposta.Codigo, "EE");
  EXPECT_EQ(ee->IDPagamento, 0);
}

TEST_F(VfpeTroca, VerificarStatusAteOsDadosDoCartaoEDemais) {
  // Two queue items mean that the first two status calls get the queue text with no card data, and
  // the third one gets the card.
  Simulador->Modo.itensFila = 2;
  TVerificarStatusValidador v;
  v.ChaveAcessoValidador = kChaveValidadorVfpe;
  v.IDFila = 31;
  v.CNPJ = "14200166000166";
  for (int i = 0; i < 2; ++i) {
    const auto fila = Integrador->VerificarStatusValidador(v);
    EXPECT_EQ(fila->Retorno, fakes::kMensagemFila);
    EXPECT_EQ(fila->Bin, "");
  }
  const auto r = Integrador->VerificarStatusValidador(v);
  using K = fakes::TCartaoSimulado;
  EXPECT_EQ(r->CodigoAutorizacao, K::CodigoAutorizacao);
  EXPECT_EQ(r->Bin, K::Bin);
  EXPECT_EQ(r->DonoCartao, K::DonoCartao);
  EXPECT_EQ(r->UltimosQuatroDigitos, K::UltimosQuatroDigitos);
  EXPECT_EQ(r->Parcelas, K::Parcelas);
  EXPECT_DOUBLE_EQ(r->ValorPagamento, 150.75);
  // The queue id sent, 31, comes back with the card data.
  EXPECT_EQ(r->IDFila, 31);
  EXPECT_EQ(Simulador->Diario().back().arquivo, "verificarstatusvalidador-555.xml");
  EXPECT_EQ(Simulador->Diario().back().Parametro("cnpj"), "14200166000166");

  TStatusPagamento s;
  s.ChaveAcessoValidador = kChaveValidadorVfpe;
  // A command with nothing but the key set is accepted, so the key is what the simulator requires
  // here.
  EXPECT_EQ(Integrador->EnviarStatusPagamento(s)->Retorno, "Status do pagamento recebido");
  TRespostaFiscal f;
  f.ChaveAcessoValidador = kChaveValidadorVfpe;
  f.IDFila = 31;
  // The simulator forms this id from the queue id it received, which shows that 31 arrived.
  EXPECT_EQ(Integrador->RespostaFiscal(f)->IdRespostaFiscal, "RF-31");
  EXPECT_EQ(Simulador->Diario().back().arquivo, "respostafiscal-555.xml");
}

TEST_F(VfpeTroca, ChaveECartaoMascaradosNoLogENasCopias) {
  // Set before the first send, so that the count of copies at the end covers all three exchanges.
  Integrador->SetPastaBackup((fPasta / "copias").string());
  TStatusPagamento s;
  s.ChaveAcessoValidador = kChaveValidadorVfpe;
  s.Bin = "412345";
  s.DonoCartao = "MARIA";
  s.DataExpiracao = "12/29";
  s.UltimosQuatroDigitos = 4321;
  Integrador->EnviarStatusPagamento(s);
  TVerificarStatusValidador v;
  v.ChaveAcessoValidador = kChaveValidadorVfpe;
  Integrador->VerificarStatusValidador(v);
  TEnviarPagamento e = Pagamento(kChaveValidadorVfpe);
  Integrador->EnviarPagamento(e);

  // The files sent carry the values.
  EXPECT_EQ(Simulador->Diario()[0].Parametro("Bin"), "412345");
  EXPECT_EQ(Simulador->Diario()[0].construtor.at(0).second, kChaveValidadorVfpe);

  // Makes sure that the calls were logged, as the searches below would also pass on an empty log.
  ASSERT_EQ(Contar("EnviarPagamento( "), 1);
  // Holds the values sent in the commands and also the simulator's own card holder and number,
  // which arrive in an answer. Masking must therefore work in both directions.
  const std::string segredos[] = {kChaveValidadorVfpe, "412345", "MARIA", "12/29", "4321", fakes::TCartaoSimulado::DonoCartao,
                                  fakes::TCartaoSimulado::Bin};
  for (const std::string& linha : Log)
    for (const std::string& segredo : segredos) EXPECT_EQ(linha.find(segredo), std::string::npos) << linha;
  int copias = 0;
  // The copies lie in a subfolder named after the day. Its name can be fixed here because the
  // fixture runs in simulated time.
  for (const auto& arquivo : fs::directory_iterator(fPasta / "copias/20260304")) {
    ++copias;
    const std::string texto = integradorteste::Ler(arquivo.path());
    for (const std::string& segredo : segredos)
      EXPECT_EQ(texto.find(segredo), std::string::npos) << arquivo.path() << ": " << texto;
  }
  // The command and the answer of each of the three.
  EXPECT_EQ(copias, 6);
  // The copy of a command keeps the small-letter file name, while the copy of an answer has the
  // method in its own case and "-resposta-" before the number. All three exchanges share session
  // 555, so these names are what keeps the copies apart.
  EXPECT_TRUE(fs::exists(fPasta / "copias/20260304/enviarstatuspagamento-555.xml"));
  EXPECT_TRUE(fs::exists(fPasta / "copias/20260304/VerificarStatusValidador-resposta-555.xml"));
}

}  // namespace
