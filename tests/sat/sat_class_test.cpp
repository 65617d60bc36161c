// The SAT records and settings: the answer split, the archive folder rule, the settings' setters and the
// driver base.
#include <gtest/gtest.h>

#include "platform/rtl/app_paths.h"
#include "sat/dazo_sat.h"
#include "support/temp_dir.h"

namespace {

// One answer text and what the split must give for it; campos is the number of fields between the
// bars, empty ones included.
struct CasoDivisaoSat {
  const char* resposta;
  int sessao, codigo, erro;
  const char* mensagem;
  int codigoSEFAZ;
  const char* mensagemSEFAZ;
  size_t campos;
};

TEST(SatRespostaDivisao, TabelaDeCasos) {
  // The third field decides the layout. Four digits, as in 0000 or 1234, are an error code and the
  // message follows; other text, even the five digits of 12345, is the message itself. The
  // five-field answer with 1234 gives the whole text as message and leaves the SEFAZ values empty.
  // Text without bars is one field and becomes the message, and codes that are not numbers, as in
  // abc and xyz, read as 0.
  const CasoDivisaoSat casos[] = {
      {"123|06000|0000|msg|0|msg2|data", 123, 6000, 0, "msg", 0, "msg2", 7},
      {"123|06001|1234|msg|9", 123, 6001, 1234, "123|06001|1234|msg|9", 0, "", 5},
      {"55|08000|SAT em operação|7|aviso", 55, 8000, 0, "SAT em operação", 7, "aviso", 5},
      {"55|08000|12345|9| aviso |z", 55, 8000, 0, "12345", 9, "aviso", 6},
      {"texto solto", 0, 0, 0, "texto solto", 0, "", 1},
      {"", 0, 0, 0, "", 0, "", 0},
      {"abc|xyz|||", 0, 0, 0, "", 0, "", 5},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.resposta);
    TDAZoSATResposta r;
    r.SetRetornoStr(c.resposta);
    EXPECT_EQ(r.numeroSessao(), c.sessao);
    EXPECT_EQ(r.codigoDeRetorno(), c.codigo);
    EXPECT_EQ(r.codigoDeErro(), c.erro);
    EXPECT_EQ(r.mensagemRetorno(), c.mensagem);
    EXPECT_EQ(r.codigoSEFAZ(), c.codigoSEFAZ);
    EXPECT_EQ(r.mensagemSEFAZ(), c.mensagemSEFAZ);
    EXPECT_EQ(r.RetornoLst().size(), c.campos);
    // The original text is kept unchanged, even where a field was trimmed, as with aviso.
    EXPECT_EQ(r.RetornoStr(), c.resposta);
  }
}

TEST(SatRespostaDivisao, UmNovoTextoLimpaOAnterior) {
  TDAZoSATResposta r;
  r.SetRetornoStr("123|06000|0000|msg|5|msg2|data");
  // The second text has a single field, so values left from the first answer, such as the SEFAZ
  // code 5, would show here if the split did not reset them.
  r.SetRetornoStr("só isto");
  EXPECT_EQ(r.numeroSessao(), 0);
  EXPECT_EQ(r.codigoSEFAZ(), 0);
  EXPECT_EQ(r.mensagemSEFAZ(), "");
  EXPECT_EQ(r.mensagemRetorno(), "só isto");
}

class SatCalcPath : public ::testing::Test {
 protected:
  void SetUp() override {
    // Default folders are built from the program folder, and a date of 0 means the current one, so
    // both are fixed here to make the expected paths predictable.
    SetApplicationFolder(Pasta.Path().string() + "/");
    SetNowSource([] { return EncodeDateTime(2026, 3, 4, 13, 5, 9); });
  }
  void TearDown() override {
    // Both settings are global to the process, so they are put back for the tests that follow.
    SetNowSource(nullptr);
    SetApplicationFolder("");
  }
  testsupport::TempDir Pasta;
};

TEST_F(SatCalcPath, TabelaDeCasos) {
  struct Caso {
    bool cnpj, modelo, ano, mes, dia;
    const char* cnpjDado;
    const char* emitente;
    TDateTime data;
    const char* esperado;
  };
  const TDateTime dia9 = EncodeDate(2025, 1, 9);
  // The levels come in the order CNPJ, model, date. The CNPJ is reduced to its digits, taken from
  // the emitter when the argument is empty, and skipped when both are empty. Month without year
  // gives one folder, 202501, while year and month together give 2025/01. The row with date 0
  // takes the month from the fixed clock, hence 202603.
  const Caso casos[] = {
      {false, false, false, false, true, "", "", dia9, "/arq/202501/09/"},
      {false, false, true, true, true, "", "", dia9, "/arq/2025/01/09/"},
      {false, false, true, false, false, "", "", dia9, "/arq/2025/"},
      {true, false, false, false, false, "14.200.166/0001-66", "", dia9, "/arq/14200166000166/"},
      {true, false, false, false, false, "", "11.222.333/0001-81", dia9, "/arq/11222333000181/"},
      {true, false, false, false, false, "", "", dia9, "/arq/"},
      {false, false, false, true, false, "", "", 0, "/arq/202603/"},
      {true, true, false, true, false, "14200166000166", "", dia9, "/arq/14200166000166/CFe/202501/"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.esperado);
    TDAZoSAT sat;
    TDAZoSATConfigArquivos& a = sat.ConfigArquivos();
    a.SepararPorCNPJ = c.cnpj;
    a.SepararPorModelo = c.modelo;
    a.SepararPorAno = c.ano;
    a.SetSepararPorMes(c.mes);
    // Called after the month setter and just for true: the day switches the month on, and a month
    // set to false afterwards would switch the day off again. That is why the first row, with mes
    // false, still expects 202501/09.
    if (c.dia) a.SetSepararPorDia(true);
    sat.Config().emit_CNPJ = c.emitente;
    EXPECT_EQ(a.CalcPath("/arq", c.cnpjDado, c.data), c.esperado);
  }
}

TEST_F(SatCalcPath, OnCalcPathMudaOResultadoQueSempreTerminaEmBarra) {
  TDAZoSAT sat;
  sat.ConfigArquivos().SepararPorCNPJ = true;
  sat.Config().emit_CNPJ = "11222333000181";
  std::string cnpjVisto;
  // The handler receives the CNPJ already resolved, here from the emitter since the call passes an
  // empty one. The folder it leaves is trimmed and gets its final slash after it returns.
  sat.OnCalcPath = [&](std::string& pasta, const std::string& cnpj, TDateTime) {
    cnpjVisto = cnpj;
    pasta = "  /outra/pasta  ";
  };
  EXPECT_EQ(sat.ConfigArquivos().CalcPath("/arq", "", 0), "/outra/pasta/");
  EXPECT_EQ(cnpjVisto, "11222333000181");
}

TEST_F(SatCalcPath, PastasPadraoEGuardadasSemBarraFinal) {
  TDAZoSAT sat;
  TDAZoSATConfigArquivos& a = sat.ConfigArquivos();
  const std::string programa = Pasta.Path().string() + "/";
  EXPECT_EQ(a.PastaCFeVenda(), programa + "Vendas");
  EXPECT_EQ(a.PastaCFeCancelamento(), programa + "Cancelamentos");
  EXPECT_EQ(a.PastaEnvio(), programa + "Enviado");
  // An empty folder argument stands for the sales folder. CalcPath ends in a slash, whereas the
  // folder getters do not.
  EXPECT_EQ(a.CalcPath("", "", 0), programa + "Vendas/");
  // The setters trim spaces and then strip trailing separators, repeated ones and the backslash
  // included.
  a.SetPastaCFeVenda("  /dados/vendas//  ");
  a.SetPastaEnvio("/dados/envio\\");
  EXPECT_EQ(a.PastaCFeVenda(), "/dados/vendas");
  EXPECT_EQ(a.PastaEnvio(), "/dados/envio");
}

TEST_F(SatCalcPath, DiaLigaMesEMesDesligadoDesligaDia) {
  TDAZoSAT sat;
  TDAZoSATConfigArquivos& a = sat.ConfigArquivos();
  a.SetSepararPorDia(true);
  // The day folder sits below the month, so the two settings move together: day on implies month
  // on, and month off implies day off.
  EXPECT_TRUE(a.SepararPorMes());
  a.SetSepararPorMes(false);
  EXPECT_FALSE(a.SepararPorDia());
}

TEST(SatConfigSetters, EhUTF8SoDesfazOProprioValor) {
  TDAZoSAT sat;
  TDAZoSATConfig& c = sat.Config();
  c.PaginaDeCodigo = 1252;
  // Turning UTF-8 off has an effect just when the page is 65001, which then becomes 0. Another
  // page, such as 1252, is left alone.
  c.SetEhUTF8(false);
  EXPECT_EQ(c.PaginaDeCodigo, 1252);
  c.SetEhUTF8(true);
  EXPECT_EQ(c.PaginaDeCodigo, 65001);
  EXPECT_TRUE(c.EhUTF8());
  c.SetEhUTF8(false);
  EXPECT_EQ(c.PaginaDeCodigo, 0);
  c.SetXmlSignLib(xsLibXml2);
  // The signing library is not held by the settings alone: the setter passes it on to the
  // component's SSL object.
  EXPECT_EQ(sat.SSL().SSLXmlSignLib(), xsLibXml2);
}

TEST(SatConfigSetters, DonoQueNaoEComponenteSat) {
  TDAZoComponent outro;
  EXPECT_THROW(
      {
        try {
          TDAZoSATConfig c(&outro);
        } catch (const EDAZoSATErro& e) {
          EXPECT_STREQ(e.what(), "Dono de TDAZoSATConfig deve ser TDAZoSAT");
          // Thrown again so that the outer EXPECT_THROW can check the type after the text has been
          // compared.
          throw;
        }
      },
      EDAZoSATErro);
  // A null owner is refused with the same exception type as an owner of the wrong class.
  EXPECT_THROW(TDAZoSATConfigArquivos a(nullptr), EDAZoSATErro);
  try {
    TDAZoSATClass driver(&outro);
    FAIL();
  } catch (const EDAZoSATErro& e) {
    EXPECT_STREQ(e.what(), "Essa Classe deve ser instanciada por TDAZoSAT");
  }
}

TEST(SatDriverBase, FuncoesNaoImplementadas) {
  TDAZoSAT sat;
  // With no model chosen, the component supplies the base driver, whose operations raise an error
  // naming the procedure and the model.
  TDAZoSATClass& driver = sat.SAT();
  EXPECT_EQ(driver.ModeloStr(), "Não Definido");
  try {
    driver.ConsultarSAT();
    FAIL();
  } catch (const EDAZoSATErro& e) {
    EXPECT_STREQ(e.what(), "Procedure: ConsultarSAT \r\n não implementada para o SAT: Não Definido");
  }
  EXPECT_THROW(driver.EnviarDadosVenda("x"), EDAZoSATErro);
  EXPECT_THROW(driver.Inicializar(), EDAZoSATErro);
}

TEST(SatStatusTextos, ConversoesDosEnumerados) {
  bool ok = true;
  EXPECT_EQ(StrToStatusLan(ok, "conectado"), lanCONECTADO);
  // An unknown LAN text gives lanNAO_CONECTADO and leaves ok true, unlike the operation state
  // below, where an unknown text clears ok and gives opDESBLOQUEADO.
  EXPECT_EQ(StrToStatusLan(ok, "qualquer"), lanNAO_CONECTADO);
  EXPECT_TRUE(ok);
  EXPECT_EQ(StrToNivelBateria(ok, "medio"), batMEDIO);
  EXPECT_TRUE(ok);
  EXPECT_EQ(StrToEstadoOperacao(ok, "NADA"), opDESBLOQUEADO);
  EXPECT_FALSE(ok);
  EXPECT_EQ(EstadoOperacaoToStr(opBLOQUEIO_AUTONOMO), "BLOQUEIO_AUTONOMO");
  EXPECT_EQ(NivelBateriaToStr(batBAIXO), "BAIXO");
  EXPECT_EQ(StatusLanToStr(lanNAO_CONECTADO), "NAO_CONECTADO");
}

}  // namespace
