/*
 * Validates complete notes, filled by the fixture's helpers and written by its writer, against the
 * schemas of layouts 4.00 and 3.10. The signature option is set before Gerar so that an unsigned
 * note still gets the Signature element the schema requires. The last test spoils a note on
 * purpose, which proves that an empty error list in the others means something.
 */
#include <gtest/gtest.h>

#include "nfe_fixture.h"
#include "support/xml_lido.h"
#include "support/schema_validation.h"

namespace {

std::string Mensagens(const std::vector<std::string>& mensagens) {
  std::string texto;
  for (const std::string& m : mensagens) texto += m + "\n";
  return texto;
}

}  // namespace

using NFeWholeNote = TNFeEscritaTeste;

TEST_F(NFeWholeNote, NFe400OfARegularIssuerMeetsTheSchema) {
  NotaCompletaNFe(nota);
  escritor.Opcoes.GerarTagAssinatura = taSomenteParaNaoAssinada;
  const std::string xml = Gerar();
  const std::vector<std::string> erros = testsupport::ValidarSchema(xml, "nfe_v4.00.xsd");
  EXPECT_TRUE(erros.empty()) << Mensagens(erros) << xml;
  TXmlLido lido(xml);
  EXPECT_EQ(lido.Contar("//n:det"), 2);
  EXPECT_EQ(lido.Contar("//n:ICMS60"), 1);
  EXPECT_EQ(lido.Contar("//n:lacres"), 2);
  EXPECT_EQ(lido.Contar("//n:dup"), 2);
}

TEST_F(NFeWholeNote, NFCe400OfASimplesIssuerInHomologationMeetsTheSchema) {
  NotaCompletaNFCe(nota);
  escritor.Opcoes.GerarTagAssinatura = taSomenteParaNaoAssinada;
  const std::string xml = Gerar();
  const std::vector<std::string> erros = testsupport::ValidarSchema(xml, "nfe_v4.00.xsd");
  EXPECT_TRUE(erros.empty()) << Mensagens(erros) << xml;
  TXmlLido lido(xml);
  // No dest is expected at all here, since an NFC-e may go to an unidentified consumer.
  EXPECT_EQ(lido.Contar("//n:dest"), 0);
  EXPECT_EQ(lido.Contar("//n:ICMSSN102"), 1);
  EXPECT_EQ(lido.Filhos("//n:pag"), (std::vector<std::string>{"detPag", "detPag", "vTroco"}));
  EXPECT_EQ(lido.Filhos("//n:detPag[1]/n:card"), (std::vector<std::string>{"tpIntegra", "CNPJ", "tBand", "cAut"}));
}

TEST_F(NFeWholeNote, NFe310MeetsTheSchema) {
  NotaCompletaNFe(nota, 3.10);
  escritor.Opcoes.GerarTagAssinatura = taSomenteParaNaoAssinada;
  const std::string xml = Gerar();
  const std::vector<std::string> erros = testsupport::ValidarSchema(xml, "nfe_v3.10.xsd");
  EXPECT_TRUE(erros.empty()) << Mensagens(erros) << xml;
}

TEST_F(NFeWholeNote, SchemaValidationReportsWhatIsWrong) {
  NotaCompletaNFe(nota);
  // The two changes differ in kind: a postal code of 0 is padded to eight digits and still fits
  // the pattern, so the empty natOp is what the schema must report.
  nota.Emit.EnderEmit.CEP = 0;  // written 00000000, still a valid pattern
  nota.Ide.natOp = "";
  escritor.Opcoes.GerarTagAssinatura = taSomenteParaNaoAssinada;
  const std::string xml = Gerar(false);
  const std::vector<std::string> erros = testsupport::ValidarSchema(xml, "nfe_v4.00.xsd");
  ASSERT_FALSE(erros.empty());
  EXPECT_NE(Mensagens(erros).find("natOp"), std::string::npos) << Mensagens(erros);
  // A schema that cannot be found must come back as an error, or a mistyped file name would pass
  // as a valid note.
  EXPECT_FALSE(testsupport::ValidarSchema(xml, "nao_existe.xsd").empty());
}
