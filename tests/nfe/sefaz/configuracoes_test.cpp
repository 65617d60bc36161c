/*
 * Checks the settings object of the component both on its own and attached to a component, whose
 * SSL facade must follow it. A value enters through a setter, which may normalise it, refuse it or
 * adjust a related value, and is then passed to the facade of the owner if there is one. The tests
 * therefore read results from the settings and from dfe.SSL(), and cover failed changes, repeated
 * values and the copying of a whole configuration. Order matters where one setter changes what
 * another has set, as with the library presets and the folder separation by month and day.
 */
#include "nfe/sefaz/dfe_configuracoes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "nfe/sefaz/nfe_configuracoes.h"
#include "sefaz_fixture.h"

namespace {

using namespace sefaztest;
using nfe::TConfiguracoesNFe;

// Built without an owner, so these values come from the constructors alone. Other tests rely on
// them: a refused value is recognised by the default still being there, such as SP with code 35 or
// an interval of 1000.
TEST(ConfiguracoesNFe, DefaultsOfANewObject) {
  TConfiguracoesNFe conf;
  EXPECT_EQ(conf.Geral().ModeloDF(), nfe::moNFe);
  EXPECT_EQ(conf.Geral().ModeloDFCodigo(), 55);
  EXPECT_EQ(conf.Geral().VersaoDF, nfe::ve400);
  EXPECT_EQ(conf.Geral().VersaoQRCode, nfe::veqr200);
  EXPECT_TRUE(conf.Geral().CamposFatObrigatorios);
  EXPECT_EQ(conf.Geral().ForcarGerarTagRejeicao938, fgtNunca);
  EXPECT_EQ(conf.Geral().SSLLib(), libNone);
  EXPECT_EQ(conf.Geral().FormaEmissaoCodigo(), 1);
  EXPECT_EQ(conf.Geral().FormatoAlerta(), "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.");
  EXPECT_TRUE(conf.Geral().Salvar);
  EXPECT_TRUE(conf.Geral().RetirarAcentos);
  EXPECT_FALSE(conf.Geral().IdentarXML);
  EXPECT_EQ(conf.WebServices().ResourceName, "DAZoNFeServicos");
  EXPECT_EQ(conf.WebServices().UF(), "SP");
  EXPECT_EQ(conf.WebServices().UFCodigo(), 35);
  EXPECT_EQ(conf.WebServices().Ambiente, taHomologacao);
  EXPECT_EQ(conf.WebServices().AmbienteCodigo(), 2);
  EXPECT_EQ(conf.WebServices().TimeOut(), 5000);
  EXPECT_EQ(conf.WebServices().Tentativas(), 5);
  EXPECT_EQ(conf.WebServices().IntervaloTentativas(), 1000u);
  EXPECT_EQ(conf.WebServices().QuebradeLinha, "|");
  EXPECT_EQ(conf.WebServices().SSLType(), LT_all);
  EXPECT_TRUE(conf.Certificados().VerificarValidade);
  EXPECT_TRUE(conf.Arquivos().Salvar);
  EXPECT_EQ(conf.Arquivos().OrdenacaoPath().Count(), 0);
  EXPECT_EQ(conf.SessaoIni(), "NFe");
  EXPECT_EQ(conf.Geral().Name(), "GeralConf");
  EXPECT_EQ(conf.Arquivos().Name(), "ArquivosConf");

  // The general class has no session name and its own resource name; the values checked above for
  // these two are supplied by the NF-e class.
  TConfiguracoes base;
  EXPECT_EQ(base.SessaoIni(), "");
  EXPECT_EQ(base.WebServices().ResourceName, "DAZoServicos");
}

// Each row sets values and checks what the settings read afterwards.
TEST(ConfiguracoesNFe, SetterEffects) {
  // The rows cover three reactions to unusual input. Some values are refused, as an unknown UF;
  // some fall back or are raised to a minimum, as 0 attempts giving 5 and an interval of 200
  // giving 1000; others are reshaped, as an IdCSC of 1 becoming 000001, 12345678 cut to 123456 and
  // a non-numeric one becoming 000000.
  const struct {
    const char* caso;
    std::function<void(TConfiguracoesNFe&)> definir;
    // The check receives the settings as const, so it can only read and cannot repair what the
    // first function left behind.
    std::function<void(const TConfiguracoesNFe&)> conferir;
  } casos[] = {
      {"UF em minúsculas", [](auto& c) { c.WebServices().SetUF("rs"); },
       [](const auto& c) {
         // The UF is matched with its case: lower-case rs is not turned into RS, and the previous
         // SP stays together with its code.
         EXPECT_EQ(c.WebServices().UF(), "SP");
         EXPECT_EQ(c.WebServices().UFCodigo(), 35);
       }},
      {"UF inexistente", [](auto& c) { c.WebServices().SetUF("XX"); },
       [](const auto& c) { EXPECT_EQ(c.WebServices().UFCodigo(), 35); }},
      {"UF RS", [](auto& c) { c.WebServices().SetUF("RS"); },
       [](const auto& c) {
         EXPECT_EQ(c.WebServices().UF(), "RS");
         EXPECT_EQ(c.WebServices().UFCodigo(), 43);
       }},
      {"Ambiente produção", [](auto& c) { c.WebServices().Ambiente = taProducao; },
       [](const auto& c) { EXPECT_EQ(c.WebServices().AmbienteCodigo(), 1); }},
      {"Tentativas 0", [](auto& c) { c.WebServices().SetTentativas(0); },
       [](const auto& c) { EXPECT_EQ(c.WebServices().Tentativas(), 5); }},
      {"Tentativas negativas", [](auto& c) { c.WebServices().SetTentativas(-3); },
       [](const auto& c) { EXPECT_EQ(c.WebServices().Tentativas(), 5); }},
      {"Tentativas 8", [](auto& c) { c.WebServices().SetTentativas(8); },
       [](const auto& c) { EXPECT_EQ(c.WebServices().Tentativas(), 8); }},
      {"Intervalo 200", [](auto& c) { c.WebServices().SetIntervaloTentativas(200); },
       [](const auto& c) { EXPECT_EQ(c.WebServices().IntervaloTentativas(), 1000u); }},
      {"Intervalo 3000", [](auto& c) { c.WebServices().SetIntervaloTentativas(3000); },
       [](const auto& c) { EXPECT_EQ(c.WebServices().IntervaloTentativas(), 3000u); }},
      {"Dia liga Mês", [](auto& c) { c.Arquivos().SetSepararPorDia(true); },
       [](const auto& c) {
         // Separation by day includes separation by month, so one call turns both on.
         EXPECT_TRUE(c.Arquivos().SepararPorMes());
         EXPECT_TRUE(c.Arquivos().SepararPorDia());
       }},
      {"Mês desligado desliga Dia",
       [](auto& c) {
         // The order is the point of this row. The first call turns both on, and switching the
         // month off must then take the day with it, since the day cannot stand without the month.
         c.Arquivos().SetSepararPorDia(true);
         c.Arquivos().SetSepararPorMes(false);
       },
       [](const auto& c) { EXPECT_FALSE(c.Arquivos().SepararPorDia()); }},
      {"Mês ligado deixa Dia", [](auto& c) { c.Arquivos().SetSepararPorMes(true); },
       [](const auto& c) { EXPECT_FALSE(c.Arquivos().SepararPorDia()); }},
      {"FormatoAlerta sem marcador", [](auto& c) { c.Geral().SetFormatoAlerta("erro no campo"); },
       [](const auto& c) {
         // A format with no marker could not show where or what the error is, so the default is
         // kept. A single marker is enough, as the next row shows with %MSG%!.
         EXPECT_EQ(c.Geral().FormatoAlerta(), "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.");
       }},
      {"FormatoAlerta com um marcador", [](auto& c) { c.Geral().SetFormatoAlerta("%MSG%!"); },
       [](const auto& c) { EXPECT_EQ(c.Geral().FormatoAlerta(), "%MSG%!"); }},
      {"FormaEmissao SVC-RS", [](auto& c) { c.Geral().FormaEmissao = teSVCRS; },
       [](const auto& c) { EXPECT_EQ(c.Geral().FormaEmissaoCodigo(), 7); }},
      {"NumeroSerie", [](auto& c) { c.Certificados().SetNumeroSerie(" ab 12 "); },
       [](const auto& c) { EXPECT_EQ(c.Certificados().NumeroSerie(), "AB12"); }},
      {"IdCSC 1", [](auto& c) { c.Geral().SetIdCSC("1"); },
       [](const auto& c) { EXPECT_EQ(c.Geral().IdCSC(), "000001"); }},
      {"IdCSC não numérico", [](auto& c) { c.Geral().SetIdCSC("x"); },
       [](const auto& c) { EXPECT_EQ(c.Geral().IdCSC(), "000000"); }},
      {"IdCSC longo", [](auto& c) { c.Geral().SetIdCSC("12345678"); },
       [](const auto& c) { EXPECT_EQ(c.Geral().IdCSC(), "123456"); }},
      {"CSC aparado", [](auto& c) { c.Geral().SetCSC("  ABC-123 \t"); },
       [](const auto& c) { EXPECT_EQ(c.Geral().CSC(), "ABC-123"); }},
      {"Modelo NFC-e", [](auto& c) { c.Geral().SetModeloDF(nfe::moNFCe); },
       [](const auto& c) { EXPECT_EQ(c.Geral().ModeloDFCodigo(), 65); }},
      {"Bibliotecas OpenSSL uma a uma",
       [](auto& c) {
         // The preset is derived from the three libraries: once they equal the OpenSSL
         // combination, SSLLib reads libOpenSSL although nobody set it.
         c.Geral().SetSSLCryptLib(cryOpenSSL);
         c.Geral().SetSSLHttpLib(httpOpenSSL);
         c.Geral().SetSSLXmlSignLib(xsLibXml2);
       },
       [](const auto& c) { EXPECT_EQ(c.Geral().SSLLib(), libOpenSSL); }},
      {"Uma biblioteca trocada depois",
       [](auto& c) {
         // The preset has to come first, because it overwrites the three libraries. Changing one
         // afterwards breaks the combination, so the preset reads libCustom while the others keep
         // their values.
         c.Geral().SetSSLLib(libOpenSSL);
         c.Geral().SetSSLHttpLib(httpWinHttp);
       },
       [](const auto& c) {
         EXPECT_EQ(c.Geral().SSLLib(), libCustom);
         EXPECT_EQ(c.Geral().SSLCryptLib(), cryOpenSSL);
       }},
      {"Preset WinCrypt", [](auto& c) { c.Geral().SetSSLLib(libWinCrypt); },
       [](const auto& c) {
         // This preset mixes families: cryptography and HTTP are the Windows ones, but the XML
         // signature still goes through LibXml2.
         EXPECT_EQ(c.Geral().SSLLib(), libWinCrypt);
         EXPECT_EQ(c.Geral().SSLCryptLib(), cryWinCrypt);
         EXPECT_EQ(c.Geral().SSLHttpLib(), httpWinHttp);
         EXPECT_EQ(c.Geral().SSLXmlSignLib(), xsLibXml2);
       }},
      {"Preset Custom mantém as três",
       [](auto& c) {
         // libCustom brings no libraries of its own. It only relabels the present choice, so the
         // OpenSSL ones from the first call must survive.
         c.Geral().SetSSLLib(libOpenSSL);
         c.Geral().SetSSLLib(libCustom);
       },
       [](const auto& c) {
         EXPECT_EQ(c.Geral().SSLLib(), libCustom);
         EXPECT_EQ(c.Geral().SSLHttpLib(), httpOpenSSL);
       }},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.caso);
    // Once without an owner, once with the component's own settings: the effects are the same.
    TConfiguracoesNFe solta;
    // Both objects are new for each row, so a row cannot depend on what an earlier one set. The
    // bare object shows the setter alone; the one inside the component also exercises the passing
    // on to the facade.
    caso.definir(solta);
    caso.conferir(solta);
    TDFeNFe dfe;
    caso.definir(dfe.Configuracoes());
    caso.conferir(dfe.Configuracoes());
  }
}

TEST(ConfiguracoesNFe, CapicomPresetsFailAndChangeNothing) {
  for (TSSLLib preset : {libCapicom, libCapicomDelphiSoap}) {
    TDFeNFe dfe;
    TGeralConf& geral = dfe.Configuracoes().Geral();
    // A known preset goes in first, so that there is something to lose: the checks after the
    // failure compare against it.
    geral.SetSSLLib(libOpenSSL);
    EXPECT_EQ(ErroDe([&] { geral.SetSSLLib(preset); }),
              "Suporte a libCapicom foi desativado por compilação {$DEFINE DFE_SEM_CAPICOM}");
    EXPECT_EQ(geral.SSLLib(), libOpenSSL);
    EXPECT_EQ(geral.SSLCryptLib(), cryOpenSSL);
    EXPECT_EQ(geral.SSLHttpLib(), httpOpenSSL);
    EXPECT_EQ(geral.SSLXmlSignLib(), xsLibXml2);
    // The facade must be unchanged too. An exception raised after part of the change had been
    // passed on would leave the settings and the facade disagreeing.
    EXPECT_EQ(dfe.SSL().SSLCryptLib(), cryOpenSSL);
    EXPECT_EQ(dfe.SSL().SSLXmlSignLib(), xsLibXml2);
  }
}

TEST(ConfiguracoesNFe, PresetWinCryptReachesTheFacadeBackEnds) {
  TDFeNFe dfe;
  dfe.Configuracoes().Geral().SetSSLLib(libWinCrypt);
  EXPECT_EQ(dfe.SSL().SSLCryptClass().ClassName(), "TDFeWinCrypt");
  // In the settings this preset reads httpWinHttp, yet the class that serves it in the facade is
  // the OpenSSL one. The library chosen and the class doing the work are therefore checked
  // separately.
  EXPECT_EQ(dfe.SSL().SSLHttpClass().ClassName(), "TDFeHttpOpenSSL");
  EXPECT_EQ(dfe.SSL().SSLXmlSignClass().ClassName(), "TDFeSSLXmlSignLibXml2");
}

TEST(ConfiguracoesNFe, ValuesReachTheFacadeWhenSet) {
  TDFeNFe dfe;
  TWebServicesConf& ws = dfe.Configuracoes().WebServices();
  TCertificadosConf& cert = dfe.Configuracoes().Certificados();
  // From here on no method is called to apply the settings: each setter has to hand its value to
  // the facade by itself, which is what the reads from ssl confirm.
  ws.SetProxyHost("proxy.local");
  ws.SetProxyPort("3128");
  ws.SetProxyUser("usuario");
  ws.SetProxyPass("segredo");
  ws.SetTimeOut(12000);
  ws.SetTimeOutPorThread(true);
  ws.SetSSLType(LT_TLSv1_2);
  ws.SetArquivoCA("/etc/raizes.pem");
  cert.SetArquivoPFX("/tmp/certificado.pfx");
  // The number is normalised before it is handed on: blanks go and letters become capitals, so 0a
  // bc arrives as 0ABC.
  cert.SetNumeroSerie("0a bc");
  dfe.Configuracoes().Geral().SetSSLLib(libOpenSSL);
  TDFeSSL& ssl = dfe.SSL();
  EXPECT_EQ(ssl.ProxyHost, "proxy.local");
  EXPECT_EQ(ssl.ProxyPort, "3128");
  EXPECT_EQ(ssl.ProxyUser, "usuario");
  EXPECT_EQ(ssl.ProxyPass, "segredo");
  EXPECT_EQ(ssl.TimeOut, 12000);
  EXPECT_TRUE(ssl.TimeOutPorThread);
  EXPECT_EQ(ssl.SSLType, LT_TLSv1_2);
  EXPECT_EQ(ssl.ArquivoCA, "/etc/raizes.pem");
  EXPECT_EQ(ssl.NumeroSerie(), "0ABC");
  EXPECT_EQ(ssl.SSLCryptLib(), cryOpenSSL);
  EXPECT_EQ(ssl.SSLHttpLib(), httpOpenSSL);
  EXPECT_EQ(ssl.SSLXmlSignLib(), xsLibXml2);

  // The certificate itself through the settings: its CNPJ is read by the facade.
  cert.SetDadosPFX(Empresa().pkcs12);
  // The certificate data is protected by this password, so both must have reached the facade
  // before the CNPJ can be read from it.
  cert.SetSenha(Empresa().password);
  EXPECT_EQ(ssl.CertCNPJ(), "11222333000181");
}

TEST(ConfiguracoesNFe, EmptyTrustedRootsTakeTheFileBesideTheProgramOnlyWhenItExists) {
  // Stands in for the program's folder during the test, so the search for the roots file does not
  // depend on where the tests run.
  TPastaPrograma programa;
  {
    // The inner block ends this component before the file is created. The next one is built with
    // the file in place, so the two show both outcomes of the same search.
    TDFeNFe dfe;
    EXPECT_EQ(dfe.Configuracoes().WebServices().ArquivoCA(), "");
    EXPECT_EQ(dfe.SSL().ArquivoCA, "");
  }
  // The temporary stream closes at once, so the file exists for the next constructor. Its content
  // is not a certificate: the lookup under test depends on the file being there.
  std::ofstream(programa / "CertificadosConfiaveis.pem") << "raizes";
  TDFeNFe dfe;
  const std::string esperado = programa.Pasta() + "CertificadosConfiaveis.pem";
  EXPECT_EQ(dfe.Configuracoes().WebServices().ArquivoCA(), esperado);
  EXPECT_EQ(dfe.SSL().ArquivoCA, esperado);
  dfe.Configuracoes().WebServices().SetArquivoCA("/outro.pem");
  EXPECT_EQ(dfe.SSL().ArquivoCA, "/outro.pem");
  dfe.Configuracoes().WebServices().SetArquivoCA("");
  // An empty path does not switch the roots off; it returns to the file beside the program, even
  // after another path had been in force.
  EXPECT_EQ(dfe.SSL().ArquivoCA, esperado);
  // Keeps apart what was given and what is in use: ArquivoCA resolves to the default file, while
  // this getter still returns the empty value that was set.
  EXPECT_EQ(dfe.Configuracoes().WebServices().ArquivoCAInformado(), "");
}

TEST(ConfiguracoesNFe, SamePasswordTwiceReachesTheFacadeOnce) {
  TDFeNFe dfe;
  TCertificadosConf& cert = dfe.Configuracoes().Certificados();
  cert.SetSenha("senha-do-certificado");
  EXPECT_EQ(dfe.SSL().Senha(), "senha-do-certificado");
  // Changed behind the settings' back: a second identical value must not reach the facade again.
  dfe.SSL().SetSenha("outra");
  // The setter compares with the value held by the settings, not with the facade's, so an equal
  // password stops there and the facade keeps the other one.
  cert.SetSenha("senha-do-certificado");
  EXPECT_EQ(dfe.SSL().Senha(), "outra");
  // A different value passes the comparison and reaches the facade again, which also brings the
  // two back into agreement.
  cert.SetSenha("nova-senha");
  EXPECT_EQ(dfe.SSL().Senha(), "nova-senha");
  EXPECT_EQ(cert.Senha(), "nova-senha");
}

TEST(ConfiguracoesNFe, NeitherSettingsNorFacadeHoldTheClearPassword) {
  TDFeNFe dfe;
  const std::string senha = "Senha!Forte#2024";
  dfe.Configuracoes().Certificados().SetSenha(senha);
  // These getters return the bytes as they are kept in memory, whereas Senha() gives back the
  // clear text.
  const AnsiString& nasConfiguracoes = dfe.Configuracoes().Certificados().SenhaArmazenada();
  const AnsiString& naFachada = dfe.SSL().SenhaArmazenada();
  // The stored form has the length of the password, so the length alone cannot tell them apart and
  // the content has to be compared.
  EXPECT_EQ(nasConfiguracoes.size(), senha.size());
  EXPECT_NE(nasConfiguracoes, senha);
  // Looking for a fragment also catches a form that differs as a whole but still leaves part of
  // the password readable.
  EXPECT_EQ(nasConfiguracoes.find("Senha"), std::string::npos);
  EXPECT_NE(naFachada, senha);
  EXPECT_EQ(naFachada.find("Senha"), std::string::npos);
  // The transformation must be reversible, since the clear text is needed again to open the
  // certificate.
  EXPECT_EQ(dfe.Configuracoes().Certificados().Senha(), senha);
}

TEST(Configuracoes, OwnerMustBeAFiscalDocumentComponent) {
  TDAZoComponent outro;
  // The constructor throws, so conf never comes into being. The derived class gives the same
  // message, because it is the base class that checks the owner.
  EXPECT_EQ(ErroDe([&] { TConfiguracoes conf(&outro); }), "Owner de TConfiguracoes deve ser do tipo TDAZoDFe");
  EXPECT_EQ(ErroDe([&] { TConfiguracoesNFe conf(&outro); }), "Owner de TConfiguracoes deve ser do tipo TDAZoDFe");
  TDFeNFe dfe;
  // A second settings object may name the same component as its owner; the component's own object
  // stays in place, as the checks on both show.
  TConfiguracoesNFe conf(&dfe);
  EXPECT_EQ(conf.Owner(), &dfe);
  EXPECT_EQ(dfe.Configuracoes().Owner(), &dfe);
  EXPECT_EQ(dfe.Configuracoes().Name, "Configuracoes");
}

TEST(Configuracoes, AssignCopiesEveryGroupThroughTheSetters) {
  TPastaPrograma programa;
  TDFeNFe origem;
  nfe::TConfiguracoesNFe& o = origem.Configuracoes();
  // The values are chosen to differ from the defaults, such as MG instead of SP or Salvar turned
  // off. A field forgotten by Assign would then show its default in the target and fail the check.
  o.Geral().SetSSLLib(libOpenSSL);
  o.Geral().FormaEmissao = teContingencia;
  o.Geral().Salvar = false;
  o.Geral().SetFormatoAlerta("%MSG%");
  o.Geral().IdentarXML = true;
  o.Geral().SetModeloDF(nfe::moNFCe);
  o.Geral().VersaoDF = nfe::ve310;
  o.Geral().SetIdCSC("7");
  o.Geral().SetCSC("CODIGO");
  o.Geral().VersaoQRCode = nfe::veqr100;
  o.Geral().ForcarGerarTagRejeicao938 = fgtSempre;
  o.WebServices().SetUF("MG");
  o.WebServices().Ambiente = taProducao;
  o.WebServices().SetProxyHost("proxy");
  o.WebServices().SetProxyPass("pp");
  o.WebServices().SetTimeOut(9000);
  o.WebServices().SetSSLType(LT_TLSv1_3);
  o.WebServices().SetArquivoCA("/ca.pem");
  o.WebServices().SetTentativas(9);
  // The parameters are lines in the form of an INI file, a section followed by a key and its
  // value. They are compared as a whole list further down, so their order counts as well.
  o.WebServices().SetParams({"[NFe_MG_P]", "NfeStatusServico_4.00=https://x"});
  o.WebServices().TimeZoneConf().SetModoDeteccao(tzManual);
  o.WebServices().TimeZoneConf().SetTimeZoneStr("-04:00");
  o.Certificados().SetDadosPFX(Empresa().pkcs12);
  o.Certificados().SetSenha(Empresa().password);
  o.Certificados().VerificarValidade = false;
  o.Arquivos().SetPathSalvar("/tmp/salvar");
  o.Arquivos().SepararPorCNPJ = true;
  // Only the day is set; the month comes with it, and both are checked in the target.
  o.Arquivos().SetSepararPorDia(true);
  // Add returns the new item by reference, so it is filled in place. The order of the two calls is
  // the order of the items, which the copy must keep.
  o.Arquivos().OrdenacaoPath().Add().Item = opLiteral;
  o.Arquivos().OrdenacaoPath().Add().Item = opCNPJ;
  o.Arquivos().DownloadDFe().PathDownload = "/tmp/down";
  o.Arquivos().DownloadDFe().SepararPorNome = true;
  o.Arquivos().PathNFe = "/tmp/notas";
  o.Arquivos().SalvarApenasNFeProcessadas = true;
  o.RespTec().IdCSRT = 3;
  o.RespTec().CSRT = "CSRT";

  TDFeNFe destino;
  // The target already has an owner, so copying through the setters also updates the target's
  // facade. Copying the fields directly would leave that facade with its old values.
  destino.Configuracoes().Assign(origem.Configuracoes());
  const nfe::TConfiguracoesNFe& d = destino.Configuracoes();
  EXPECT_EQ(d.Geral().SSLLib(), libOpenSSL);
  EXPECT_EQ(d.Geral().FormaEmissao, teContingencia);
  EXPECT_FALSE(d.Geral().Salvar);
  EXPECT_EQ(d.Geral().FormatoAlerta(), "%MSG%");
  EXPECT_TRUE(d.Geral().IdentarXML);
  EXPECT_EQ(d.Geral().ModeloDFCodigo(), 65);
  EXPECT_EQ(d.Geral().VersaoDF, nfe::ve310);
  // The source already held 000007, and passing it through the setter again must not change it:
  // normalised values stay the same when they are copied.
  EXPECT_EQ(d.Geral().IdCSC(), "000007");
  EXPECT_EQ(d.Geral().CSC(), "CODIGO");
  EXPECT_EQ(d.Geral().VersaoQRCode, nfe::veqr100);
  EXPECT_EQ(d.Geral().ForcarGerarTagRejeicao938, fgtSempre);
  EXPECT_EQ(d.WebServices().UFCodigo(), 31);
  EXPECT_EQ(d.WebServices().Ambiente, taProducao);
  EXPECT_EQ(d.WebServices().Tentativas(), 9);
  EXPECT_EQ(d.WebServices().Params(), o.WebServices().Params());
  EXPECT_EQ(d.WebServices().ResourceName, "DAZoNFeServicos");
  EXPECT_EQ(d.WebServices().TimeZoneConf().ModoDeteccao(), tzManual);
  EXPECT_EQ(d.WebServices().TimeZoneConf().TimeZoneStr(), "-04:00");
  EXPECT_FALSE(d.Certificados().VerificarValidade);
  EXPECT_EQ(d.Certificados().Senha(), Empresa().password);
  // The setter adds the closing separator, and the copy must not add a second one. PathDownload
  // and PathNFe are plain fields and come over exactly as written.
  EXPECT_EQ(d.Arquivos().PathSalvar(), "/tmp/salvar/");
  EXPECT_TRUE(d.Arquivos().SepararPorCNPJ);
  EXPECT_TRUE(d.Arquivos().SepararPorMes());
  EXPECT_TRUE(d.Arquivos().SepararPorDia());
  ASSERT_EQ(d.Arquivos().OrdenacaoPath().Count(), 2);
  EXPECT_EQ(d.Arquivos().OrdenacaoPath().Items(0).Item, opLiteral);
  EXPECT_EQ(d.Arquivos().OrdenacaoPath().Items(1).Item, opCNPJ);
  EXPECT_EQ(d.Arquivos().DownloadDFe().PathDownload, "/tmp/down");
  EXPECT_TRUE(d.Arquivos().DownloadDFe().SepararPorNome);
  EXPECT_EQ(d.Arquivos().PathNFe, "/tmp/notas");
  EXPECT_TRUE(d.Arquivos().SalvarApenasNFeProcessadas);
  EXPECT_EQ(d.RespTec().IdCSRT, 3);
  EXPECT_EQ(d.RespTec().CSRT, "CSRT");
  // The order was copied, not shared.
  o.Arquivos().OrdenacaoPath().Clear();
  // Emptying the source leaves the target with its two items; a shared list would have dropped to
  // 0 here.
  EXPECT_EQ(d.Arquivos().OrdenacaoPath().Count(), 2);

  // The target's facade followed.
  TDFeSSL& ssl = destino.SSL();
  EXPECT_EQ(ssl.SSLCryptLib(), cryOpenSSL);
  EXPECT_EQ(ssl.ProxyHost, "proxy");
  EXPECT_EQ(ssl.ProxyPass, "pp");
  EXPECT_EQ(ssl.TimeOut, 9000);
  EXPECT_EQ(ssl.SSLType, LT_TLSv1_3);
  EXPECT_EQ(ssl.ArquivoCA, "/ca.pem");
  EXPECT_EQ(ssl.Senha(), Empresa().password);
  // Reading the CNPJ needs both the certificate data and the right password, so it shows that the
  // copy is usable and not merely equal in its fields.
  EXPECT_EQ(ssl.CertCNPJ(), "11222333000181");
}

TEST(OrdenacaoPath, ItemsByIndexAndDisplayNames) {
  TOrdenacaoPath ordem;
  // The reference is used again after a second Add, so adding an item must not move the ones
  // already in the list.
  TOrdenacaoPathItem& primeiro = ordem.Add();
  ordem.Add().Item = opData;
  primeiro.Item = opModelo;
  EXPECT_EQ(ordem.Items(0).Item, opModelo);
  // Replaces the content at position 1, where opData was, without changing the number of items.
  ordem.SetItems(1, TOrdenacaoPathItem{opIE});
  EXPECT_EQ(ordem.Items(1).Item, opIE);
  // With two items the valid positions are 0 and 1, so 2 is the first one past the end. The setter
  // is tried on the other side, with -1, and both raise the same exception.
  EXPECT_THROW(ordem.Items(2), EOutOfRange);
  EXPECT_THROW(ordem.SetItems(-1, TOrdenacaoPathItem{}), EOutOfRange);
  const struct {
    TTagOrdenacaoPath tag;
    const char* nome;
  } nomes[] = {{opNenhum, "(nenhum)"}, {opCNPJ, "CNPJ"}, {opModelo, "Modelo"},
               {opData, "Data"},       {opLiteral, "Literal"}, {opIE, "IE"}};
  // The name depends only on the tag, so a temporary item outside any list is enough to read it.
  for (const auto& n : nomes) EXPECT_EQ(TOrdenacaoPathItem{n.tag}.GetDisplayName(), n.nome);
}

}  // namespace
