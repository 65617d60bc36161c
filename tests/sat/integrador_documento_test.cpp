/*
 * Checks the text that passes between the component and the integrator, with no folders or clock
 * involved. A TDAZoIntegrador is filled with component, method, session and "name=value"
 * parameters, and GerarComandoXML turns them into the command. In the other direction
 * TIntegradorResposta picks session, code and value out of an answer. The last test feeds
 * MascararDadosSigilosos with fragments of such commands and answers and compares the masked text
 * exactly.
 */
#include "sat/integrador_documento.h"

#include <gtest/gtest.h>

#include <string>

#include "sat/integrador.h"
#include "sat/mascara_log.h"

namespace {

// The 42 reaches the XML by two independent routes: the session drawn through the callback fills
// Identificador, and the pushed string fills a Parametro. GerarComandoXML adds no numeroSessao
// parameter of its own.
TEST(IntegradorDocumento, ComandoGenericoSemDeclaracaoNemQuebras) {
  TDAZoIntegrador integrador;
  integrador.OnGetNumeroSessao = [](int& n) { n = 42; };
  integrador.SetNomeComponente("MF-e");
  integrador.SetNomeMetodo("ConsultarMFe");
  integrador.GerarNumeroSessao();
  integrador.Parametros().push_back("numeroSessao=42");
  EXPECT_EQ(integrador.GerarComandoXML(),
            "<Integrador><Identificador><Valor>42</Valor></Identificador><Componente Nome=\"MF-e\"><Metodo "
            "Nome=\"ConsultarMFe\"><Parametros><Parametro><Nome>numeroSessao</Nome><Valor>42</Valor></Parametro>"
            "</Parametros></Metodo></Componente></Integrador>");
}

// Each parameter is cut at its first equals sign, so "igual=a=b" gives the name igual and the
// value a=b.
TEST(IntegradorDocumento, ValoresCDATAVaziosLongosEPreparados) {
  TDAZoIntegrador integrador;
  integrador.OnGetNumeroSessao = [](int& n) { n = 7; };
  integrador.GerarNumeroSessao();
  integrador.SetNomeComponente("MF-e");
  integrador.SetNomeMetodo("EnviarDadosVenda");
  const std::string cdata = "<![CDATA[<CFe><infCFe versao=\"0.08\"><ide/></infCFe></CFe>]]>";
  const std::string longo(150, 'x');
  // A CDATA value goes through untouched, an empty one becomes a self-closing Valor, and 150
  // characters are not truncated. Plain text is prepared: "Pão & <leite>  fresco" loses its
  // accent, has & < > escaped and its two spaces reduced to one.
  integrador.Parametros() = {"dadosVenda=" + cdata, "vazio=", "longo=" + longo, "texto=Pão & <leite>  fresco",
                             "igual=a=b"};
  const std::string xml = integrador.GerarComandoXML();
  EXPECT_NE(xml.find("<Valor>" + cdata + "</Valor>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<Nome>vazio</Nome><Valor/>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<Valor>" + longo + "</Valor>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<Valor>Pao &amp; &lt;leite&gt; fresco</Valor>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<Nome>igual</Nome><Valor>a=b</Valor>"), std::string::npos) << xml;
}

// The second argument selects homologation, which puts an H before the name. The name is rebuilt
// from the argument at each call, so the H does not linger when the flag goes back to false.
TEST(IntegradorDocumento, NomeDoMetodoEmHomologacao) {
  TDAZoIntegrador integrador;
  integrador.SetNomeMetodo("NfeStatusServico2Soap12", true);
  EXPECT_EQ(integrador.NomeMetodo(), "HNfeStatusServico2Soap12");
  integrador.SetNomeMetodo("NfeStatusServico2Soap12", false);
  EXPECT_EQ(integrador.NomeMetodo(), "NfeStatusServico2Soap12");
  integrador.Clear();
  EXPECT_EQ(integrador.NomeMetodo(), "");
  EXPECT_EQ(integrador.NumeroSessao(), 0);
}

// The owner's callback receives the number by reference and may replace it. Without a callback the
// number is drawn, and the 50 draws sample the range 0 to 999998 rather than prove it.
TEST(IntegradorDocumento, NumeroDaSessaoDoDono) {
  TDAZoIntegrador integrador;
  for (int i = 0; i < 50; ++i) {
    const int n = integrador.GerarNumeroSessao();
    EXPECT_GE(n, 0);
    EXPECT_LE(n, 999998);
  }
  integrador.OnGetNumeroSessao = [](int& n) { n = 123456; };
  EXPECT_EQ(integrador.GerarNumeroSessao(), 123456);
  // A number the owner cannot give keeps the drawn one.
  integrador.OnGetNumeroSessao = [](int& n) { n = -5; };
  const int n = integrador.GerarNumeroSessao();
  EXPECT_GE(n, 0);
  EXPECT_NE(n, -5);
}

// The same object is read three times and the checks build on each other: the EE of the first
// answer must survive the two later reads, until Clear empties everything.
TEST(IntegradorDocumento, VereditoDaResposta) {
  TIntegradorResposta r;
  // The entity in Valor is decoded while reading, so "Falha &amp; erro" is stored with a plain
  // ampersand.
  r.LerResposta(
      "<Integrador><Identificador><Valor>42</Valor></Identificador><IntegradorResposta><Codigo>EE</Codigo>"
      "<Valor>Falha &amp; erro</Valor></IntegradorResposta><Resposta/></Integrador>");
  EXPECT_EQ(r.Identificador, 42);
  EXPECT_EQ(r.Codigo, "EE");
  EXPECT_EQ(r.Valor, "Falha & erro");
  // Without the Integrador group nothing is read; absent fields keep their values.
  r.LerResposta("<IntegradorResposta><Codigo>AP</Codigo></IntegradorResposta>");
  EXPECT_EQ(r.Codigo, "EE");
  // Only the session is present here, so Identificador goes from 42 to 9 while Codigo is still the
  // EE of the first answer.
  r.LerResposta("<Integrador><Identificador><Valor>9</Valor></Identificador></Integrador>");
  EXPECT_EQ(r.Identificador, 9);
  EXPECT_EQ(r.Codigo, "EE");
  r.Clear();
  EXPECT_EQ(r.Identificador, 0);
  EXPECT_EQ(r.Valor, "");
}

// The mask keeps the length, one asterisk per character and not per byte: "chave-é" has seven
// characters but eight bytes in UTF-8, and gives seven asterisks. In name and value pairs the Nome
// decides whether the following Valor is masked. Names must match whole, so codigoDeAtivacaoX and
// Binario keep their values.
TEST(MascaraLog, SegredosECartaoViramAsteriscos) {
  struct Caso {
    std::string texto, esperado;
  };
  const Caso casos[] = {
      {"<Parametro><Nome>codigoDeAtivacao</Nome><Valor>segredo1</Valor></Parametro>",
       "<Parametro><Nome>codigoDeAtivacao</Nome><Valor>********</Valor></Parametro>"},
      {"<Nome>novoCodigo</Nome><Valor>abc</Valor><Nome>confNovoCodigo</Nome><Valor>abc</Valor>",
       "<Nome>novoCodigo</Nome><Valor>***</Valor><Nome>confNovoCodigo</Nome><Valor>***</Valor>"},
      {"<Nome>chaveAcessoValidador</Nome><Valor>chave-é</Valor>",
       "<Nome>chaveAcessoValidador</Nome><Valor>*******</Valor>"},
      {"<Nome>ChaveRequisicao</Nome><Valor>REQ-1</Valor><Nome>Estabelecimento</Nome><Valor>E1</Valor>",
       "<Nome>ChaveRequisicao</Nome><Valor>*****</Valor><Nome>Estabelecimento</Nome><Valor>E1</Valor>"},
      {"<Nome>Bin</Nome><Valor>412345</Valor><Nome>DonoCartao</Nome><Valor/><Nome>Tipo</Nome><Valor>1</Valor>",
       "<Nome>Bin</Nome><Valor>******</Valor><Nome>DonoCartao</Nome><Valor/><Nome>Tipo</Nome><Valor>1</Valor>"},
      // The network document inside a CDATA parameter, and entity-escaped.
      {"<![CDATA[<config><codigo>wifi123</codigo><senha>pw</senha><proxy_senha>px1</proxy_senha>"
       "<usuario>u</usuario></config>]]>",
       "<![CDATA[<config><codigo>*******</codigo><senha>**</senha><proxy_senha>***</proxy_senha>"
       "<usuario>u</usuario></config>]]>"},
      {"&lt;senha&gt;pw2&lt;/senha&gt;", "&lt;senha&gt;***&lt;/senha&gt;"},
      // Answers of the validator in any case; the integrator's own Codigo stays.
      {"<IntegradorResposta><Codigo>AP</Codigo></IntegradorResposta><bin>4123</bin><DONOCARTAO>ANA</DONOCARTAO>"
       "<DataExpiracao>12/29</DataExpiracao><UltimosQuatroDigitos>4321</UltimosQuatroDigitos>",
       "<IntegradorResposta><Codigo>AP</Codigo></IntegradorResposta><bin>****</bin><DONOCARTAO>***</DONOCARTAO>"
       "<DataExpiracao>*****</DataExpiracao><UltimosQuatroDigitos>****</UltimosQuatroDigitos>"},
      {"<Nome>codigoDeAtivacaoX</Nome><Valor>livre</Valor><Binario>1</Binario>",
       "<Nome>codigoDeAtivacaoX</Nome><Valor>livre</Valor><Binario>1</Binario>"},
  };
  // The input is printed on failure because the loop gives no other sign of which case broke.
  for (const Caso& c : casos) EXPECT_EQ(MascararDadosSigilosos(c.texto), c.esperado) << c.texto;
}

}  // namespace
