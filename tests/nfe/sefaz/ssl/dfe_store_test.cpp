/*
 * Exercises the certificate store back-end of the facade with PKCS#12 entries kept in a temporary
 * folder. The fixture points XDG_DATA_HOME and the application folder there, so the user's and the
 * machine's stores both resolve inside it. A test imports an entry, gives its serial to the
 * facade, and the facade reads the entry back from disk when it needs the certificate. Passwords
 * come from the facade itself or from scripted dialog answers. Accepted answers are remembered for
 * the whole process, so the fixture forgets them before and after each test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "base/scripted_dialogs.h"
#include "fakes/http_stub.h"
#include "nfe/sefaz/ssl/dfe_ssl.h"
#include "nfe/sefaz/ssl/dfe_win_crypt.h"
#include "platform/crypto/certificate_store.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/text.h"
#include "ssl_fixture.h"
#include "support/program_state_scope.h"

using namespace ssltest;

namespace {

// The same text is expected for a wrong typed password, a wrong password set on the facade and a
// cancelled prompt.
const char* const kPinErrado = "O cartão não pode ser acessado porque o PIN errado foi apresentado.";

// Masks off the file type bits, so a directory and a file can both be compared with plain octal
// modes such as 0700. A failed stat is reported without stopping the test.
mode_t Modo(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(0, ::stat(path.c_str(), &st)) << path;
  return st.st_mode & 0777;
}

// Gives each test a private store location and scripted dialogs, with the facade already set to
// the store back-end.
class DFeStore : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // Copied into a string because the pointer from getenv may stop being valid once setenv
    // changes the variable.
    fXdg = xdg ? std::optional<std::string>(xdg) : std::nullopt;
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    SetApplicationFolder((dir / "app").string());
    // The test certificates are made once per program, so a password remembered from an earlier
    // test would fit the same serial here and upset the prompt counts.
    TDFeWinCrypt::EsquecerPINs();
    ssl.SetSSLCryptLib(cryWinCrypt);
  }
  void TearDown() override {
    TDFeWinCrypt::EsquecerPINs();
    // A variable that was absent is removed again, since setting it to empty would not be the same
    // state.
    if (fXdg)
      setenv("XDG_DATA_HOME", fXdg->c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
  }
  std::filesystem::path Pasta() const { return dir / "data" / "velmora" / "certificados" / "My"; }
  // Writes through a store object of its own, not through the facade, so importing asks for no
  // password. The result is the serial that SetNumeroSerie takes.
  std::string Importar(const fakes::TTaxpayerCertificate& cert) {
    return crypto::TCertificateStore(Pasta().string()).Import(cert.pkcs12, cert.password).value();
  }
  // Counts the prompts since the test began. It is never reset, so tests compare it with a running
  // total.
  int PerguntasDeSenha() const { return static_cast<int>(dialogs.CallsOf(TDialogCallKind::InputSenha).size()); }

  // First: it resets the program's state before the other members and after them.
  testsupport::TProgramStateScope estado;
  // Members are destroyed in reverse order: the facade goes first, then the dialog scope, then the
  // dialogs it refers to, and the folder after them.
  testsupport::TempDir dir;
  TScriptedDialogs dialogs;
  TDialogProviderScope scope{dialogs};
  TDFeSSL ssl;
  std::optional<std::string> fXdg;
};

TEST_F(DFeStore, ListsEntriesAndLoadsOneBySerial) {
  std::string empresa = Importar(Certificados().empresa);
  std::string pessoa = Importar(Certificados().pessoa);
  // The store folder and its parent are open to their owner alone, and the entry files are 0600.
  EXPECT_EQ(0700u, Modo(Pasta()));
  EXPECT_EQ(0700u, Modo(dir / "data" / "velmora"));
  for (const auto& file : std::filesystem::directory_iterator(Pasta())) EXPECT_EQ(0600u, Modo(file.path()));

  ssl.LerCertificadosStore();
  ASSERT_EQ(2, ssl.ListaCertificados().Count());
  std::map<std::string, const TDadosCertificado*> porSerie;
  // Keyed by serial so that the test does not depend on the listing order. The pointers lead into
  // the facade's own list, so they are used before the store is read again.
  for (int i = 0; i < 2; ++i) porSerie[ssl.ListaCertificados()[i].NumeroSerie] = &ssl.ListaCertificados()[i];
  ASSERT_EQ(1u, porSerie.count(empresa));
  // Fatal, because operator[] on a missing key would insert a null pointer that the next lines
  // dereference.
  ASSERT_EQ(1u, porSerie.count(pessoa));
  EXPECT_EQ("C=BR, O=ICP-Brasil, CN=EMPRESA TESTE LTDA:11222333000181", porSerie[empresa]->SubjectName());
  // Listing leaves the type undecided; the same certificate reports tpcA1 once it is loaded below.
  EXPECT_EQ(tpcDesconhecido, porSerie[empresa]->Tipo);
  EXPECT_GT(porSerie[pessoa]->DataVenc, Now() + 300);

  // Lower case on purpose: finding an entry must not depend on the case of its hex digits.
  ssl.SetNumeroSerie(LowerCase(empresa));
  ssl.SetSenha(Certificados().empresa.password);
  ssl.CarregarCertificado();
  EXPECT_TRUE(ssl.CertificadoLido());
  EXPECT_EQ("11222333000181", ssl.CertCNPJ());
  EXPECT_EQ(tpcA1, ssl.CertTipo());
  EXPECT_EQ(0, PerguntasDeSenha());
}

TEST_F(DFeStore, UnknownSerialAndBrokenEntries) {
  Importar(Certificados().empresa);
  std::filesystem::create_directories(Pasta());
  // A certificate file without its PKCS#12, a PKCS#12 without its certificate, and garbage in both.
  WriteFile(Pasta() / "0A0A.cer", Certificados().pessoa.certDer);
  // Its content is valid PKCS#12, so what makes this entry unusable is the missing .cer file.
  WriteFile(Pasta() / "0B0B.pfx", Certificados().pessoa.pkcs12);
  WriteFile(Pasta() / "0C0C.cer", "not a certificate");
  WriteFile(Pasta() / "0C0C.pfx", "not PKCS#12");
  ssl.LerCertificadosStore();
  // Only the imported entry is listed; the three incomplete or unreadable ones are skipped without
  // an error.
  EXPECT_EQ(1, ssl.ListaCertificados().Count());

  ssl.SetNumeroSerie("DEAD01");
  EXPECT_EQ("Certificado Série: \"DEAD01\", não encontrado!", ErroDe([&] { ssl.CarregarCertificado(); }));
  // Unlike DEAD01, these serials have a .pfx file, so they fail with another message than "not
  // found".
  for (const char* serie : {"0B0B", "0C0C"}) {
    ssl.SetNumeroSerie(serie);
    EXPECT_EQ("PFXDataToCertContextWinApi: DadosPFX informado não são válidos",
              ErroDe([&] { ssl.CarregarCertificado(); }));
    EXPECT_FALSE(ssl.CertificadoLido());
  }
  // All three failures come before a password would be asked for.
  EXPECT_EQ(0, PerguntasDeSenha());
}

TEST_F(DFeStore, MachineStoreLivesBesideTheProgram) {
  ssl.StoreLocation = slLocalMachine;
  ssl.StoreName = "Fiscal";
  // The cast holds because SetUp selected cryWinCrypt.
  auto& store = static_cast<TDFeWinCrypt&>(ssl.SSLCryptClass());
  EXPECT_EQ(ApplicationFolder() + "Certificados/Fiscal", store.PastaStore());
  // A smart card location shares the user's folder, not the machine's one.
  ssl.StoreLocation = slSmartCard;
  EXPECT_EQ((dir / "data" / "velmora" / "certificados" / "Fiscal").string(), store.PastaStore());
  // A name that would climb out of the certificates folder raises an error. The location is still
  // slSmartCard, which the message prints as 4.
  ssl.StoreName = "../fora";
  EXPECT_EQ("TDFeWinCrypt. Erro ao abrir StoreName: ../fora Location: 4", ErroDe([&] { store.PastaStore(); }));
}

TEST_F(DFeStore, PasswordIsAskedOncePerSerialAndARefusalIsNotKept) {
  const auto& cert = Certificados().empresa;
  std::string serie = Importar(cert);
  ssl.SetNumeroSerie(serie);

  dialogs.QueueSenha(cert.password + "errada");
  // The refused answer is not remembered, which is why the next load prompts again and the count
  // goes from 1 to 2.
  EXPECT_EQ(kPinErrado, ErroDe([&] { ssl.CarregarCertificado(); }));
  EXPECT_FALSE(ssl.CertificadoLido());
  EXPECT_EQ(1, PerguntasDeSenha());

  dialogs.QueueSenha(cert.password);
  ssl.CarregarCertificado();
  EXPECT_EQ(2, PerguntasDeSenha());
  // Unloading drops the certificate but not the remembered password, so this reload needs no
  // queued answer.
  ssl.DescarregarCertificado();
  ssl.CarregarCertificado();
  EXPECT_TRUE(ssl.CertificadoLido());
  // Another facade of the same process: the serial's answer is still known.
  TDFeSSL outro;
  outro.SetSSLCryptLib(cryWinCrypt);
  outro.SetNumeroSerie(serie);
  // No explicit load comes first: asking for the CNPJ loads the certificate.
  EXPECT_EQ("11222333000181", outro.CertCNPJ());
  EXPECT_EQ(2, PerguntasDeSenha());

  // A wrong password of the facade itself is emptied, so it is not offered again.
  TDFeSSL comSenha;
  comSenha.SetSSLCryptLib(cryWinCrypt);
  comSenha.SetNumeroSerie(serie);
  // The facade's own password is tried ahead of the remembered one: the load fails although the
  // right answer for this serial is known.
  comSenha.SetSenha("outra");
  EXPECT_EQ(kPinErrado, ErroDe([&] { comSenha.CarregarCertificado(); }));
  EXPECT_EQ("", comSenha.Senha());

  dialogs.QueueSenha(std::nullopt);
  // Both steps are needed to reach the prompt again: the remembered password must go, and so must
  // the loaded certificate. The queued nullopt then stands for a cancelled prompt.
  TDFeWinCrypt::EsquecerPINs();
  ssl.DescarregarCertificado();
  EXPECT_EQ(kPinErrado, ErroDe([&] { ssl.CarregarCertificado(); }));
  for (const TDialogCall& call : dialogs.CallsOf(TDialogCallKind::InputSenha)) EXPECT_EQ("", call.Detalhe);
}

TEST_F(DFeStore, SelectionChoosesCancelsAndImports) {
  std::string empresa = Importar(Certificados().empresa);
  ssl.SetSenha(Certificados().empresa.password);

  // Row 0 is the only entry. The password was set above, so choosing it loads the certificate
  // without a prompt.
  dialogs.QueueLinha(0);
  EXPECT_EQ(empresa, ssl.SelecionarCertificado());
  EXPECT_EQ(empresa, ssl.NumeroSerie());
  EXPECT_TRUE(ssl.CertificadoLido());
  const TDialogCall lista = dialogs.CallsOf(TDialogCallKind::EscolherLinha).back();
  EXPECT_EQ("Selecione um Certificado", lista.Titulo);
  EXPECT_EQ("Selecione o Certificado que deseja utilizar:", lista.Texto);
  ASSERT_EQ(1u, lista.Linhas.size());
  ASSERT_EQ(3u, lista.Linhas[0].size());
  EXPECT_EQ(empresa, lista.Linhas[0][0]);
  EXPECT_EQ("C=BR, O=ICP-Brasil, CN=EMPRESA TESTE LTDA:11222333000181", lista.Linhas[0][1]);
  EXPECT_EQ(3u, lista.Colunas.size());

  dialogs.QueueLinha(-1);
  EXPECT_EQ("", ssl.SelecionarCertificado());
  // Cancelling also drops the certificate that the previous selection had loaded.
  EXPECT_FALSE(ssl.CertificadoLido());

  // The import: a file, its password, then the list again with the new entry.
  const auto& pessoa = Certificados().pessoa;
  auto arquivo = dir / "pessoa.pfx";
  WriteFile(arquivo, pessoa.pkcs12);
  dialogs.QueueLinha(kEscolhaImportar);
  dialogs.QueueArquivo(arquivo.string());
  dialogs.QueueSenha(pessoa.password);
  // Closes the list that is shown again after the import, so the call returns empty although an
  // entry was added.
  dialogs.QueueLinha(-1);
  EXPECT_EQ("", ssl.SelecionarCertificado());
  auto listas = dialogs.CallsOf(TDialogCallKind::EscolherLinha);
  EXPECT_EQ(2u, listas.back().Linhas.size());
  ssl.LerCertificadosStore();
  EXPECT_EQ(2, ssl.ListaCertificados().Count());
  // The entry keeps the file as imported.
  crypto::TCertificateStore store(Pasta().string());
  // The import ran through the dialogs and gave no serial back, so the entry is found by its
  // subject.
  bool achou = false;
  for (const auto& entrada : store.List())
    if (entrada.fields.subject.find("FULANO") != std::string::npos)
      achou = store.ReadPkcs12(entrada.serialHex) == pessoa.pkcs12;
  EXPECT_TRUE(achou);

  // A wrong password on import is reported and nothing is added.
  dialogs.QueueLinha(kEscolhaImportar);
  dialogs.QueueArquivo((dir / "pessoa.pfx").string());
  dialogs.QueueSenha("errada");
  dialogs.QueueLinha(-1);
  ssl.SelecionarCertificado();
  ssl.LerCertificadosStore();
  EXPECT_EQ(2, ssl.ListaCertificados().Count());
  EXPECT_FALSE(dialogs.CallsOf(TDialogCallKind::Mensagem).empty());
}

TEST_F(DFeStore, EntryAuthenticatesTheTransport) {
  fakes::TStubOptions options;
  options.tls = true;
  options.requireClientCert = true;
  fakes::THttpStub stub(options);
  // Issued by the stub's own CA and not the shared one, since the server asks for a client
  // certificate it can check.
  fakes::TTaxpayerCertificate cert = stub.Ca().IssueTaxpayer(Empresa());
  std::string serie = Importar(cert);
  stub.Enqueue(fakes::Reply(200, "OK", "<ok/>"));
  ssl.SetSSLHttpLib(httpWinHttp);
  ssl.SetNumeroSerie(serie);
  // The other direction of trust: the client checks the server's certificate against this CA.
  ssl.ArquivoCA = stub.CaFile();
  dialogs.QueueSenha(cert.password);
  EXPECT_EQ("<ok/>", ssl.Enviar("<env/>", stub.BaseUrl() + "/ws", "acao"));
  ASSERT_EQ(1u, stub.RequestCount());
  // The subject is the one the server saw in the handshake, which shows that the store entry's
  // certificate was presented.
  EXPECT_EQ("C=BR, O=ICP-Brasil, CN=EMPRESA TESTE LTDA:11222333000181", stub.Requests()[0].clientSubjectLine);
  EXPECT_EQ(1, PerguntasDeSenha());
}

}  // namespace
