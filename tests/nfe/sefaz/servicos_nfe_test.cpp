// The table of the NF-e services: namespaces and actions by layout version, files, answer elements and
// integrator methods.
#include <gtest/gtest.h>

#include <string>

#include "nfe/sefaz/nfe_webservices.h"

using namespace nfe;

namespace {

// Each call gets this as the namespace prefix, and the expected service is the prefix followed by
// the name in the row.
const std::string kWsdl = "http://www.portalfiscal.inf.br/nfe/wsdl/";

// The acao column holds what follows the whole service namespace, so "" means that the action
// equals the service. The suffix brings its own slash: "LoteZip" has none, and the older zipped
// authorization therefore ends in NfeAutorizacaoLoteZip.
TEST(ServicosNFe, NamespacesAndActionsByLayout) {
  const struct {
    TLayOut layout;
    bool layout4, bahia, zip;
    const char* servico;
    const char* acao;  // after the namespace
  } casos[] = {
      {LayNfeStatusServico, true, false, false, "NFeStatusServico4", "/nfeStatusServicoNF"},
      {LayNfeStatusServico, false, false, false, "NfeStatusServico2", ""},
      {LayNfeStatusServico, false, true, false, "NfeStatusServico", "/NfeStatusServicoNF"},
      {LayNfeAutorizacao, true, false, false, "NFeAutorizacao4", "/nfeAutorizacaoLote"},
      {LayNfeAutorizacao, true, false, true, "NFeAutorizacao4", "/nfeAutorizacaoLoteZIP"},
      {LayNfeAutorizacao, false, false, true, "NfeAutorizacao", "LoteZip"},
      {LayNfeRecepcao, true, false, false, "NfeRecepcao2", ""},
      {LayNfeRetAutorizacao, true, false, false, "NFeRetAutorizacao4", "/nfeRetAutorizacaoLote"},
      {LayNfeRetRecepcao, false, false, false, "NfeRetRecepcao2", ""},
      {LayNfeConsulta, true, false, false, "NFeConsultaProtocolo4", "/nfeConsultaNF"},
      {LayNfeConsulta, false, true, false, "NfeConsulta", ""},
      {LayNfeConsulta, false, false, false, "NfeConsulta2", ""},
      {LayNfeInutilizacao, true, false, false, "NFeInutilizacao4", "/nfeInutilizacaoNF"},
      {LayNfeInutilizacao, false, true, false, "NfeInutilizacao", "/NfeInutilizacao"},
      {LayNfeInutilizacao, false, false, false, "NfeInutilizacao2", ""},
      {LayNfeCadastro, true, false, false, "CadConsultaCadastro4", "/consultaCadastro"},
      {LayNfeCadastro, false, false, false, "CadConsultaCadastro2", ""},
      {LayNFeEvento, true, false, false, "NFeRecepcaoEvento4", "/nfeRecepcaoEvento"},
      {LayNFeEvento, false, false, false, "RecepcaoEvento", ""},
      {LayAdministrarCSCNFCe, false, false, false, "CscNFCe", "/admCscNFCe"},
      {LayDistDFeInt, true, false, false, "NFeDistribuicaoDFe", "/nfeDistDFeInteresse"},
  };
  for (const auto& c : casos) {
    // Both strings start empty for each row. A service left over from the row before would be kept
    // by a layout 4.00 row and spoil its result.
    std::string servico, acao;
    ServicoEActionNFe(c.layout, kWsdl, c.layout4, c.bahia, c.zip, servico, acao);
    // Rows that differ only in bahia or zip print the same label, and the compared strings tell
    // them apart.
    EXPECT_EQ(servico, kWsdl + c.servico) << c.layout << " " << c.layout4;
    EXPECT_EQ(acao, servico + c.acao) << c.layout << " " << c.layout4;
  }

  // Layout 4.00 keeps what the endpoint table gave; older layouts replace it.
  std::string servico = "urn:da-tabela", acao;
  // The action arrives empty and is built on the service that was kept, not on the prefix:
  // "urn:da-tabela" plus "/nfeStatusServicoNF".
  ServicoEActionNFe(LayNfeStatusServico, kWsdl, true, false, false, servico, acao);
  EXPECT_EQ(servico, "urn:da-tabela");
  EXPECT_EQ(acao, "urn:da-tabela/nfeStatusServicoNF");
  // The service still holds "urn:da-tabela" here, so both arguments are filled on entry and both
  // must be overwritten.
  acao = "urn:acao";
  ServicoEActionNFe(LayNfeStatusServico, kWsdl, false, false, false, servico, acao);
  EXPECT_EQ(servico, kWsdl + "NfeStatusServico2");
  EXPECT_EQ(acao, servico);

  // A layout without an entry raises instead of leaving the strings as they came.
  EXPECT_THROW(ServicoEActionNFe(LayNfeCancelamento, kWsdl, true, false, false, servico, acao), EDAZoNFeException);
}

TEST(ServicosNFe, FilesAnswersAndIntegratorMethods) {
  const TServicoNFeInfo& status = InfoServicoNFe(stNFeStatusServico);
  EXPECT_EQ(status.ArqEnv, "ped-sta");
  EXPECT_EQ(status.ArqResp, "sta");
  EXPECT_EQ(status.MetodoIntegrador, "NfeStatusServico2Soap12");
  // The answer elements are an ordered list; the checks pin its first entry here and its last one
  // for the registry query.
  EXPECT_EQ(status.ElementosResposta.front(), "nfeStatusServicoNF2Result");
  EXPECT_EQ(InfoServicoNFe(stNFeInutilizacao).ArqEnv, "ped-inu");
  EXPECT_EQ(InfoServicoNFe(stNFeCadastro).ElementosResposta.back(), "consultaCadastro4Result");
  EXPECT_EQ(InfoServicoNFe(stDistDFeInt).ArqEnv, "con-dist-dfe");
  EXPECT_EQ(InfoServicoNFe(stDistDFeInt).TextoErro,
            "WebService Distribuição de DFe:\r\n- Inativo ou Inoperante tente novamente.");
  EXPECT_TRUE(InfoServicoNFe(stAdmCSCNFCe).MetodoIntegrador.empty());
  // stEnvioWebService has an entry whose Status is stIdle, while asking for stIdle itself raises.
  EXPECT_EQ(InfoServicoNFe(stEnvioWebService).Status, stIdle);
  EXPECT_THROW(InfoServicoNFe(stIdle), EDAZoNFeException);
}

}  // namespace
