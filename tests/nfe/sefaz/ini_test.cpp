// The settings' INI form.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "dfe/date_encoding.h"
#include "nfe/sefaz/nfe_configuracoes.h"
#include "platform/crypto/openssl_util.h"
#include "platform/rtl/mem_ini.h"
#include "platform/rtl/text.h"
#include "sefaz_fixture.h"

namespace {

using namespace sefaztest;
using nfe::TConfiguracoesNFe;

// Every setting away from its default.
void Preencher(TConfiguracoesNFe& c) {
  // Choosing the three libraries one by one leaves the combined SSLLib setting at libCustom, which
  // ConferirIgual expects.
  c.Geral().SetSSLCryptLib(cryOpenSSL);
  c.Geral().SetSSLHttpLib(httpWinHttp);
  c.Geral().SetSSLXmlSignLib(xsLibXml2);
  c.Geral().FormaEmissao = teOffLine;
  c.Geral().Salvar = false;
  c.Geral().ExibirErroSchema = false;
  c.Geral().SetFormatoAlerta("%TAG% %MSG%");
  c.Geral().RetirarAcentos = false;
  c.Geral().RetirarEspacos = false;
  c.Geral().IdentarXML = true;
  c.Geral().ValidarDigest = false;
  // Away from the default moNFe. ConferirIgual also checks that the numeric model code becomes 65.
  c.Geral().SetModeloDF(nfe::moNFCe);
  c.Geral().VersaoDF = nfe::ve310;
  c.Geral().AtualizarXMLCancelado = true;
  c.Geral().SetIdCSC("2");
  // This and the other secrets contain either SECRETO or senha-, the two markers that the first
  // test searches for in the written lines. A new secret needs one of them to be covered by that
  // search.
  c.Geral().SetCSC("CSC-SECRETO");
  c.Geral().VersaoQRCode = nfe::veqr100;
  c.Geral().CamposFatObrigatorios = false;
  c.Geral().ForcarGerarTagRejeicao938 = fgtSomenteHomologacao;
  c.WebServices().SetUF("BA");
  c.WebServices().Ambiente = taProducao;
  c.WebServices().Visualizar = true;
  c.WebServices().Salvar = true;
  c.WebServices().SetProxyHost("proxy.loja");
  c.WebServices().SetProxyPort("8080");
  c.WebServices().SetProxyUser("joao");
  c.WebServices().SetProxyPass("senha-proxy");
  c.WebServices().AguardarConsultaRet = 1500;
  c.WebServices().SetTentativas(7);
  c.WebServices().SetIntervaloTentativas(2500);
  c.WebServices().AjustaAguardaConsultaRet = true;
  c.WebServices().SetTimeOut(20000);
  c.WebServices().SetTimeOutPorThread(true);
  c.WebServices().SetSSLType(LT_TLSv1_2);
  c.WebServices().QuebradeLinha = ";";
  c.WebServices().SetArquivoCA("/etc/icp-brasil.pem");
  c.WebServices().TimeZoneConf().SetModoDeteccao(tzManual);
  c.WebServices().TimeZoneConf().SetTimeZoneStr("-03:00");
  c.Certificados().SetURLPFX("https://certificados.local/a1.pfx");
  c.Certificados().SetArquivoPFX("/certs/a1.pfx");
  // The length is given because the data contains a zero byte; without it the string would end
  // after PFX. Three letters and three bytes make six, and they must survive being stored as text.
  c.Certificados().SetDadosPFX(std::string("PFX\0\x01\xff", 6));
  c.Certificados().SetSenha("senha-cert");
  c.Certificados().SetNumeroSerie("12AB");
  c.Certificados().VerificarValidade = false;
  // Given without the final slash, whereas the schema path on the next line has one. Both are
  // expected back with exactly one.
  c.Arquivos().SetPathSalvar("/dados/salvar");
  c.Arquivos().SetPathSchemas("/dados/schemas/");
  c.Arquivos().SetIniServicos("/dados/servicos.ini");
  c.Arquivos().Salvar = false;
  c.Arquivos().AdicionarLiteral = true;
  c.Arquivos().SepararPorCNPJ = true;
  c.Arquivos().SepararPorIE = true;
  c.Arquivos().SepararPorModelo = true;
  c.Arquivos().SepararPorAno = true;
  // SepararPorMes is not assigned in this function, but ConferirIgual expects it to be true along
  // with the day.
  c.Arquivos().SetSepararPorDia(true);
  c.Arquivos().DownloadDFe().PathDownload = "/dados/down";
  c.Arquivos().DownloadDFe().SepararPorNome = true;
  c.Arquivos().EmissaoPathNFe = true;
  c.Arquivos().SalvarEvento = true;
  c.Arquivos().SalvarApenasNFeProcessadas = true;
  c.Arquivos().NormatizarMunicipios = true;
  c.Arquivos().PathNFe = "/dados/nfe";
  c.Arquivos().PathInu = "/dados/inu";
  c.Arquivos().PathEvento = "/dados/evento";
  c.Arquivos().PathArquivoMunicipios = "/dados/municipios.txt";
  // Added so that the tests can show it is not carried over: nothing about it is written, and the
  // settings read back have an empty order.
  c.Arquivos().OrdenacaoPath().Add().Item = opData;
  c.RespTec().IdCSRT = 4;
  c.RespTec().CSRT = "CSRT-SECRETO";
}

// Compares field by field, mostly against the original and in places against a fixed value, so
// that a setting lost on both sides is also caught. Passwords, CSC and CSRT are left out because
// their outcome depends on whether a key is set; the tests check those themselves. A new setting
// belongs both here and in Preencher, with a value that differs from its default, or a reader that
// ignores it would still pass.
void ConferirIgual(const TConfiguracoesNFe& lido, const TConfiguracoesNFe& original) {
  const auto& g = lido.Geral();
  const auto& o = original.Geral();
  EXPECT_EQ(g.SSLCryptLib(), o.SSLCryptLib());
  EXPECT_EQ(g.SSLHttpLib(), o.SSLHttpLib());
  EXPECT_EQ(g.SSLXmlSignLib(), o.SSLXmlSignLib());
  // Not compared with the original: the value follows from the separate library choices.
  EXPECT_EQ(g.SSLLib(), libCustom);
  EXPECT_EQ(g.FormaEmissao, o.FormaEmissao);
  EXPECT_EQ(g.Salvar, o.Salvar);
  EXPECT_EQ(g.ExibirErroSchema, o.ExibirErroSchema);
  EXPECT_EQ(g.FormatoAlerta(), o.FormatoAlerta());
  EXPECT_EQ(g.RetirarAcentos, o.RetirarAcentos);
  EXPECT_EQ(g.RetirarEspacos, o.RetirarEspacos);
  EXPECT_EQ(g.IdentarXML, o.IdentarXML);
  EXPECT_EQ(g.ValidarDigest, o.ValidarDigest);
  EXPECT_EQ(g.ModeloDF(), o.ModeloDF());
  EXPECT_EQ(g.ModeloDFCodigo(), 65);
  EXPECT_EQ(g.VersaoDF, o.VersaoDF);
  EXPECT_EQ(g.AtualizarXMLCancelado, o.AtualizarXMLCancelado);
  EXPECT_EQ(g.IdCSC(), o.IdCSC());
  EXPECT_EQ(g.VersaoQRCode, o.VersaoQRCode);
  EXPECT_EQ(g.CamposFatObrigatorios, o.CamposFatObrigatorios);
  EXPECT_EQ(g.ForcarGerarTagRejeicao938, o.ForcarGerarTagRejeicao938);
  const auto& w = lido.WebServices();
  const auto& ow = original.WebServices();
  EXPECT_EQ(w.UF(), ow.UF());
  // The state is stored as BA, and its number 29 has to be worked out again on reading.
  EXPECT_EQ(w.UFCodigo(), 29);
  EXPECT_EQ(w.Ambiente, ow.Ambiente);
  EXPECT_EQ(w.Visualizar, ow.Visualizar);
  EXPECT_EQ(w.Salvar, ow.Salvar);
  EXPECT_EQ(w.ProxyHost(), ow.ProxyHost());
  EXPECT_EQ(w.ProxyPort(), ow.ProxyPort());
  EXPECT_EQ(w.ProxyUser(), ow.ProxyUser());
  EXPECT_EQ(w.AguardarConsultaRet, ow.AguardarConsultaRet);
  EXPECT_EQ(w.Tentativas(), ow.Tentativas());
  EXPECT_EQ(w.IntervaloTentativas(), ow.IntervaloTentativas());
  EXPECT_EQ(w.AjustaAguardaConsultaRet, ow.AjustaAguardaConsultaRet);
  EXPECT_EQ(w.TimeOut(), ow.TimeOut());
  EXPECT_EQ(w.TimeOutPorThread(), ow.TimeOutPorThread());
  EXPECT_EQ(w.SSLType(), ow.SSLType());
  EXPECT_EQ(w.QuebradeLinha, ow.QuebradeLinha);
  EXPECT_EQ(w.ArquivoCAInformado(), ow.ArquivoCAInformado());
  EXPECT_EQ(w.TimeZoneConf().ModoDeteccao(), tzManual);
  // The manual offset has to come back together with its mode.
  EXPECT_EQ(w.TimeZoneConf().TimeZoneStr(), "-03:00");
  const auto& c = lido.Certificados();
  const auto& oc = original.Certificados();
  EXPECT_EQ(c.URLPFX(), oc.URLPFX());
  EXPECT_EQ(c.ArquivoPFX(), oc.ArquivoPFX());
  // std::string compares the full length, so the bytes from the zero onwards count too.
  EXPECT_EQ(c.DadosPFX(), oc.DadosPFX());
  EXPECT_EQ(c.NumeroSerie(), oc.NumeroSerie());
  EXPECT_EQ(c.VerificarValidade, oc.VerificarValidade);
  const auto& a = lido.Arquivos();
  const auto& oa = original.Arquivos();
  // Read back as written, without normalising.
  EXPECT_EQ(a.PathSalvar(), "/dados/salvar/");
  // Already ended in a slash, and none may be added.
  EXPECT_EQ(a.PathSchemas(), "/dados/schemas/");
  EXPECT_EQ(a.IniServicos(), oa.IniServicos());
  EXPECT_EQ(a.Salvar, oa.Salvar);
  EXPECT_EQ(a.AdicionarLiteral, oa.AdicionarLiteral);
  EXPECT_EQ(a.SepararPorCNPJ, oa.SepararPorCNPJ);
  EXPECT_EQ(a.SepararPorIE, oa.SepararPorIE);
  EXPECT_EQ(a.SepararPorModelo, oa.SepararPorModelo);
  EXPECT_EQ(a.SepararPorAno, oa.SepararPorAno);
  EXPECT_TRUE(a.SepararPorMes());
  EXPECT_TRUE(a.SepararPorDia());
  EXPECT_EQ(a.DownloadDFe().PathDownload, oa.DownloadDFe().PathDownload);
  EXPECT_EQ(a.DownloadDFe().SepararPorNome, oa.DownloadDFe().SepararPorNome);
  EXPECT_EQ(a.EmissaoPathNFe, oa.EmissaoPathNFe);
  EXPECT_EQ(a.SalvarEvento, oa.SalvarEvento);
  EXPECT_EQ(a.SalvarApenasNFeProcessadas, oa.SalvarApenasNFeProcessadas);
  EXPECT_EQ(a.NormatizarMunicipios, oa.NormatizarMunicipios);
  EXPECT_EQ(a.PathNFe, oa.PathNFe);
  EXPECT_EQ(a.PathInu, oa.PathInu);
  EXPECT_EQ(a.PathEvento, oa.PathEvento);
  EXPECT_EQ(a.PathArquivoMunicipios, oa.PathArquivoMunicipios);
  EXPECT_EQ(lido.RespTec().IdCSRT, 4);
}

// Three stages: the written text is checked key by key, then read into fresh settings, then passed
// through a plain text with line breaks and read once more. No ChaveCryptINI is set, and in that
// case the secrets are not written.
TEST(IniConfiguracoes, WrittenAndReadBackWithoutAKey) {
  TConfiguracoesNFe original;
  Preencher(original);
  TMemIniFile ini;
  original.GravarIni(ini);

  // Booleans "1"/"0", enumerations as ordinals; secrets empty; the order is not written.
  EXPECT_EQ(ini.ReadString("NFe", "SalvarGer", "?"), "0");
  EXPECT_EQ(ini.ReadString("NFe", "IdentarXML", "?"), "1");
  // The ordinals are part of the file format. Inserting a value in the middle of one of these
  // enumerations would make existing files read as something else, and these fixed numbers would
  // show it.
  EXPECT_EQ(ini.ReadString("NFe", "FormaEmissao", "?"), "8");
  EXPECT_EQ(ini.ReadString("NFe", "Ambiente", "?"), "0");
  EXPECT_EQ(ini.ReadString("NFe", "SSLType", "?"), "5");
  EXPECT_EQ(ini.ReadString("NFe", "ModeloDF", "?"), "1");
  EXPECT_EQ(ini.ReadString("NFe", "VersaoDF", "?"), "2");
  // The key name differs from the setting: this is ForcarGerarTagRejeicao938, with
  // fgtSomenteHomologacao stored as 2.
  EXPECT_EQ(ini.ReadString("NFe", "TagNT2018005", "?"), "2");
  EXPECT_EQ(ini.ReadString("DFe", "SSLHttpLib", "?"), "2");
  EXPECT_EQ(ini.ReadString("DFe", "UF", "?"), "BA");
  EXPECT_EQ(ini.ReadString("DFe", "ArquivoCA", "?"), "/etc/icp-brasil.pem");
  // The question mark is returned when a key is missing, so an empty result shows that the key is
  // there but has no value.
  EXPECT_EQ(ini.ReadString("DFe", "Senha", "?"), "");
  EXPECT_EQ(ini.ReadString("Proxy", "Senha", "?"), "");
  EXPECT_EQ(ini.ReadString("NFe", "CSC", "?"), "");
  EXPECT_EQ(ini.ReadString("NFe", "CSRT", "?"), "");
  EXPECT_EQ(ini.ReadString("Proxy", "Servidor", "?"), "proxy.loja");
  // Goes through every line, so a secret written under an unexpected key is found as well. It sees
  // plain text only; the four reads above cover the known places.
  for (const std::string& linha : ini.GetStrings()) {
    EXPECT_EQ(linha.find("senha-"), std::string::npos) << linha;
    EXPECT_EQ(linha.find("SECRETO"), std::string::npos) << linha;
    EXPECT_EQ(linha.find("Ordenacao"), std::string::npos) << linha;
  }

  TConfiguracoesNFe lido;
  lido.LerIni(ini);
  ConferirIgual(lido, original);
  // ConferirIgual does not look at the secrets, so their absence after reading is checked here.
  EXPECT_EQ(lido.Certificados().Senha(), "");
  EXPECT_EQ(lido.WebServices().ProxyPass(), "");
  EXPECT_EQ(lido.Geral().CSC(), "");
  EXPECT_EQ(lido.RespTec().CSRT, "");
  EXPECT_EQ(lido.Arquivos().OrdenacaoPath().Count(), 0);

  // Read through a file and the project's INI loading, the same.
  TConfiguracoesNFe doTexto;
  TMemIniFile doArquivo;
  std::string texto;
  // Rebuilds the file as one text with Windows line ends, which SplitLines has to remove again; a
  // leftover carriage return would become part of the values.
  for (const std::string& linha : ini.GetStrings()) texto += linha + "\r\n";
  doArquivo.SetStrings(SplitLines(texto));
  doTexto.LerIni(doArquivo);
  ConferirIgual(doTexto, original);
}

TEST(IniConfiguracoes, SecretsFoundInTheFileAreStillRead) {
  TMemIniFile ini;
  // With no key set, the certificate password is plain Base64 without scrambling.
  ini.WriteString("DFe", "Senha", crypto::Base64Encode("senha-antiga"));
  // The spaces around the code must be trimmed on reading.
  ini.WriteString("NFe", "CSC", "  CODIGO-CSC ");
  ini.WriteString("NFe", "CSRT", "CODIGO-CSRT");
  // The host does double duty here: it is a setting and also the key that unscrambles the password
  // below, so both entries must agree.
  ini.WriteString("Proxy", "Servidor", "proxy");
  // The old form: scrambled with the host.
  ini.WriteString("Proxy", "Senha", crypto::Base64Encode(EmbaralharXOR("senha-proxy", "proxy")));
  TDFeNFe dfe;
  // The settings belong to a TDFeNFe here, so that the test can also see the passwords arrive in
  // its SSL object and not just in the settings.
  dfe.Configuracoes().LerIni(ini);
  EXPECT_EQ(dfe.Configuracoes().Certificados().Senha(), "senha-antiga");
  EXPECT_EQ(dfe.SSL().Senha(), "senha-antiga");
  EXPECT_EQ(dfe.Configuracoes().Geral().CSC(), "CODIGO-CSC");
  EXPECT_EQ(dfe.Configuracoes().RespTec().CSRT, "CODIGO-CSRT");
  EXPECT_EQ(dfe.Configuracoes().WebServices().ProxyPass(), "senha-proxy");
  EXPECT_EQ(dfe.SSL().ProxyPass, "senha-proxy");
}

// With ChaveCryptINI set, the passwords are written, scrambled with that key and then encoded as
// Base64 so that the result is plain text fit for an INI line. The proxy password uses this key
// too, not the host as in the old form.
TEST(IniConfiguracoes, WithAKeyBothPasswordsComeBackScrambled) {
  TConfiguracoesNFe original;
  Preencher(original);
  original.ChaveCryptINI = "chave-da-instalacao";
  TMemIniFile ini;
  original.GravarIni(ini);
  // Read from the file before it is loaded, to compare the stored form itself and not only the
  // round trip.
  const std::string senhaCert = ini.ReadString("DFe", "Senha", "");
  const std::string senhaProxy = ini.ReadString("Proxy", "Senha", "");
  EXPECT_EQ(senhaCert, crypto::Base64Encode(EmbaralharXOR("senha-cert", "chave-da-instalacao")));
  EXPECT_EQ(senhaProxy, crypto::Base64Encode(EmbaralharXOR("senha-proxy", "chave-da-instalacao")));

  TConfiguracoesNFe lido;
  // Has to be set before LerIni, and to the same key as for writing, because the passwords are
  // unscrambled while the file is read.
  lido.ChaveCryptINI = "chave-da-instalacao";
  lido.LerIni(ini);
  ConferirIgual(lido, original);
  EXPECT_EQ(lido.Certificados().Senha(), "senha-cert");
  EXPECT_EQ(lido.WebServices().ProxyPass(), "senha-proxy");
}

// Each entry is either not of the expected form, such as a word where a number belongs, or outside
// the accepted values, such as 2 for ModeloDF. None may raise an error or change the setting, and
// one bad entry must not keep the others from being handled.
TEST(IniConfiguracoes, WrongValuesReadAsTheCurrentOnes) {
  TMemIniFile ini;
  const struct {
    const char* secao;
    const char* chave;
    const char* valor;
  } errados[] = {
      {"NFe", "FormaEmissao", "9"},      {"NFe", "Ambiente", "x"},   {"NFe", "SSLType", "-1"},
      {"NFe", "Timeout", "muito"},       {"NFe", "SalvarGer", "sim"}, {"NFe", "ModeloDF", "2"},
      {"NFe", "VersaoQRCode", "3"},      {"NFe", "TagNT2018005", "4"}, {"DFe", "SSLCryptLib", "7"},
      {"DFe", "UF", "Bahia"},            {"DFe", "DadosPFX", "@@@"},  {"DFe", "Senha", "não é base64!"},
      {"DFe", "TimeZone.Modo", "5"},     {"NFe", "AguardarConsultaRet", "-5"},
  };
  for (const auto& e : errados) ini.WriteString(e.secao, e.chave, e.valor);
  TConfiguracoesNFe conf;
  // These two get a value first, so that keeping the current one can be told apart from clearing
  // it. The other settings start at their defaults, which is what the checks below expect.
  conf.Certificados().SetSenha("atual");
  conf.Certificados().SetDadosPFX("pfx");
  conf.LerIni(ini);
  EXPECT_EQ(conf.Geral().FormaEmissao, teNormal);
  EXPECT_EQ(conf.WebServices().Ambiente, taHomologacao);
  EXPECT_EQ(conf.WebServices().SSLType(), LT_all);
  EXPECT_EQ(conf.WebServices().TimeOut(), 5000);
  // Only 1 and 0 count as booleans, so sim leaves the setting at true.
  EXPECT_TRUE(conf.Geral().Salvar);
  EXPECT_EQ(conf.Geral().ModeloDF(), nfe::moNFe);
  EXPECT_EQ(conf.Geral().VersaoQRCode, nfe::veqr200);
  EXPECT_EQ(conf.Geral().ForcarGerarTagRejeicao938, fgtNunca);
  EXPECT_EQ(conf.Geral().SSLCryptLib(), cryNone);
  EXPECT_EQ(conf.WebServices().UF(), "SP");
  EXPECT_EQ(conf.Certificados().DadosPFX(), "pfx");
  EXPECT_EQ(conf.Certificados().Senha(), "atual");
  EXPECT_EQ(conf.WebServices().TimeZoneConf().ModoDeteccao(), tzSistema);
  // A negative wait is refused and the setting stays at 0.
  EXPECT_EQ(conf.WebServices().AguardarConsultaRet, 0u);
}

// The NFe section comes from TConfiguracoesNFe. The base class must write exactly these two, in
// this order, and no empty third one.
TEST(IniConfiguracoes, BaseSettingsWriteOnlyTheSharedSections) {
  TConfiguracoes conf;
  TMemIniFile ini;
  conf.GravarIni(ini);
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"DFe", "Proxy"}));
}

TEST(IniConfiguracoes, ParameterFile) {
  testsupport::TempDir pasta;
  TConfiguracoes conf;
  const std::string nome = (pasta / "faltando.ini").string();
  // The message must contain the full path that was asked for.
  EXPECT_EQ(ErroDe([&] { conf.LerParams(nome); }), "Arquivo de Parâmetro não encontrado: " + nome);
  const std::string existente = (pasta / "params.ini").string();
  // Binary mode keeps the bytes exactly as given, and the temporary stream is closed at the end of
  // the statement, so the file is complete before it is read. The name holds the single byte E3,
  // which is ã in Latin-1 and not valid UTF-8 in this place. The hex escape ends at the letter o
  // because that is not a hex digit.
  std::ofstream(existente, std::ios::binary) << "[NFe_SP_P]\r\nX=Jo\xe3o\r\n";
  conf.LerParams(existente);
  // Params keeps the lines as they stand, section header included, without line ends and with the
  // text converted to UTF-8.
  EXPECT_EQ(conf.WebServices().Params(), (std::vector<std::string>{"[NFe_SP_P]", "X=João"}));
}

}  // namespace
