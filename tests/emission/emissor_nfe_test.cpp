// The emitter's factory, singleton, configuration step and stored files, on the program's schema with the
// company row and the settings seeded.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "emissor_fixture.h"
#include "platform/crypto/secret_protection.h"
#include "platform/db/query.h"
#include "printing/danfe/danfe_rl.h"
#include "printing/dfe_report.h"
#include "shell/main_window_steps.h"

namespace {

using namespace emissortest;
using nfe::TEmissorNFe;

// Checks how settings and company data turn into a configured emitter, and where its notes and
// events are stored and found. A test changes DadosEmpresa or a settings row, asks for the emitter
// again and then reads the shared component or the recorded dialogs. The order matters, because
// changes take effect only when the emitter is asked for. The emitter is a singleton:
// DeleteInstance drops it but keeps the component, the DANFE and the mail object, while
// DescartarTudo is used where a fresh component is needed too.
class EmissorNFeTest : public TEmissorTeste {};

TEST_F(EmissorNFeTest, FactoryBuildsTheInProcessBackEndForZeroAndNothingSilentlyForOtherValues) {
  TEmissorNFe* emissor = Emissor();
  ASSERT_NE(emissor, nullptr) << (Mensagens().empty() ? "" : Mensagens()[0]);
  // The cast tells which back-end was built, since the factory returns only the base type.
  EXPECT_NE(dynamic_cast<nfe::TEmissorDAZoNFe*>(emissor), nullptr);
  // Without the row the exchange-folder back-end is asked: this company has none of its folders.
  TEmissorNFe::DeleteInstance();
  Apagar("NFe", "EmissorNFe");
  EXPECT_EQ(Emissor(), nullptr);
  EXPECT_EQ(Mensagens(), std::vector<std::string>{"Informe a pasta de envio do UniNFe."});
  dialogos_.Clear();
  // For these values the factory returns null and shows nothing, so the caller gets no explanation
  // from a dialog. The dialogs were cleared before the loop, which makes the empty list below
  // cover these three calls only.
  for (const char* valor : {"3", "-1", "7"}) {
    TEmissorNFe::DeleteInstance();
    Set("NFe", "EmissorNFe", valor);
    EXPECT_EQ(Emissor(), nullptr) << valor;
  }
  EXPECT_TRUE(Mensagens().empty());
}

TEST_F(EmissorNFeTest, AMissingPrerequisiteIsShownOnceAndTheComponentStaysUntouched) {
  // An empty group marks a field of the company record; the other rows name a setting. For the
  // company rows the value column is not used: the field gets a folder that does not exist.
  const struct {
    const char* grupo;
    const char* chave;
    const char* valor;
    const char* mensagem;
  } casos[] = {
      {"", "enviadas", "", "Informe a pasta para armazenar as NFe enviadas."},
      {"", "retorno", "", "Informe a pasta de retorno."},
      {"NFe", "pastaSchemas", "/nao/existe/schemas", "Informe a pasta dos schemas da NFe."},
      {"NFe", "CaminhoCertificado", "", "Selecione o caminho do certificado em Manutenção >> Configurações >> NF-e"},
  };
  // The copy puts the company back after each case, so each one lacks a single prerequisite.
  const TEmpresa empresa = DadosEmpresa;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.mensagem);
    dialogos_.Clear();
    // A new component for each case makes the empty PathNFe checked below its initial value and
    // not the remains of an earlier case.
    TEmissorNFe::DescartarTudo();
    const std::string falta = pasta_.Path().string() + "/falta/";
    // The conditional picks which company field receives the missing folder; both are plain
    // members, so the choice can be assigned to directly.
    if (std::string(c.grupo).empty())
      (std::string(c.chave) == "enviadas" ? DadosEmpresa.Enviadas : DadosEmpresa.Retorno) = falta;
    else
      Set(c.grupo, c.chave, c.valor);
    // RS is a marker. The company is in SP, so finding RS afterwards proves that the refusal came
    // before any configuration was written to the component.
    Componente().Configuracoes().WebServices().SetUF("RS");
    EXPECT_EQ(Emissor(), nullptr);
    // Exactly one box is required: a missing prerequisite may not be reported twice on its way out
    // of the factory.
    ASSERT_EQ(dialogos_.CallsOf(TDialogCallKind::Mensagem).size(), 1u);
    const TDialogCall box = dialogos_.CallsOf(TDialogCallKind::Mensagem)[0];
    EXPECT_EQ(box.Texto, c.mensagem);
    EXPECT_EQ(box.Titulo, "Emissor NFe");
    EXPECT_EQ(box.Flags, 64);
    EXPECT_EQ(Componente().Configuracoes().WebServices().UF(), "RS");
    EXPECT_EQ(Componente().Configuracoes().Arquivos().PathNFe, "");
    DadosEmpresa = empresa;
    // These two settings live in the database and are not covered by the company copy, so they are
    // written back separately.
    Set("NFe", "pastaSchemas", testsupport::PastaSchemasNFe());
    Set("NFe", "CaminhoCertificado", (pasta_ / "certificado.pfx").string());
  }
}

TEST_F(EmissorNFeTest, TheCertificateSettingDecidesWhatIsRequired) {
  // Type 1 needs a serial number. The certificate path seeded by the fixture is still there and
  // does not make up for it.
  Set("NFe", "TipoCertificado", "1");
  EXPECT_EQ(Emissor(), nullptr);
  Set("NFe", "numeroSerieCertificado", "0A1B");
  EXPECT_NE(Emissor(), nullptr);
  // Type 2 is accepted with the serial emptied again.
  Set("NFe", "TipoCertificado", "2");
  Set("NFe", "numeroSerieCertificado", "");
  EXPECT_NE(Emissor(), nullptr);
  // Without the row the emitter asks for a certificate with the same message as type 1, so a
  // missing type is not treated as type 2.
  Apagar("NFe", "TipoCertificado");
  EXPECT_EQ(Emissor(), nullptr);
  // Two messages for four calls: one for each refusal and none for the two accepted.
  EXPECT_EQ(Mensagens(), (std::vector<std::string>{"Selecione um certificado em Manutenção >> Configurações >> NF-e",
                                                   "Selecione um certificado em Manutenção >> Configurações >> NF-e"}));
}

TEST_F(EmissorNFeTest, MailingNeedsNoFoldersAndTwoBackEndsShareTheFirstInstance) {
  // The sent folder does not exist, which blocks issuing but not mailing.
  DadosEmpresa.Enviadas = pasta_.Path().string() + "/falta/";
  TEmissorNFe* paraEmail = Emissor(nfe::toNFe, nfe::toEnvioEmail);
  ASSERT_NE(paraEmail, nullptr);
  // The prerequisites are checked even though an emitter already exists, so this request gets
  // null. The refusal leaves the existing instance in place, as the last check shows.
  EXPECT_EQ(Emissor(nfe::toNFe, nfe::toEmissao), nullptr);
  // Asked directly and for the other model, the back-end still hands out the instance created
  // first.
  EXPECT_EQ(nfe::TEmissorDAZoNFe::GetInstance(nfe::toNFCe, Conn(), nfe::toEnvioEmail), paraEmail);
  EXPECT_EQ(TEmissorNFe::Instancia(), paraEmail);
}

TEST_F(EmissorNFeTest, TheSingletonRefusesCreateAndDestroyAndKeepsTheSharedComponents) {
  // The inner handler checks the text and throws again, so that the macro outside can check the
  // type of the same exception.
  EXPECT_THROW(
      {
        try {
          TEmissorNFe::Create();
        } catch (const Exception& e) {
          EXPECT_STREQ(e.what(), "Para obter uma instancia de TEmissorNFe invoque o método GetIntance");
          throw;
        }
      },
      Exception);
  TEmissorNFe* primeiro = Emissor();
  ASSERT_NE(primeiro, nullptr);
  EXPECT_TRUE(primeiro->bCarregarLogo);
  try {
    primeiro->Destroy();
    // Reached only if Destroy returns normally, which would otherwise let the test pass without
    // checking anything.
    ADD_FAILURE() << "Destroy raised nothing";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Não é possível destruir um objeto singleton");
  }
  // These addresses are kept to be compared after the emitter has been replaced.
  nfe::TDAZoNFe* componente = &Componente();
  nfe::TDAZoNFeDANFeRL* danfe = TEmissorNFe::DANFE();
  TDAZoMail* mail = TEmissorNFe::Mail();
  ASSERT_NE(danfe, nullptr);
  ASSERT_NE(mail, nullptr);
  // The component has to use the very mail object the emitter configures, or the mail settings
  // would not reach it.
  EXPECT_EQ(componente->MAIL(), mail);
  EXPECT_TRUE(static_cast<bool>(componente->OnStatusChange));
  EXPECT_EQ(danfe->Sistema, DFeReportIdentificacao().Sistema);
  EXPECT_EQ(danfe->Site, DFeReportIdentificacao().Site);

  // Only the emitter goes here, and the pointer to the first one must not be used from now on. The
  // two emitters' addresses are not compared, because the allocator may give the second the place
  // of the first.
  TEmissorNFe::DeleteInstance();
  EXPECT_EQ(TEmissorNFe::Instancia(), nullptr);
  TEmissorNFe* segundo = Emissor();
  ASSERT_NE(segundo, nullptr);
  EXPECT_EQ(TEmissorNFe::Instancia(), segundo);
  EXPECT_EQ(&Componente(), componente);
  EXPECT_EQ(TEmissorNFe::DANFE(), danfe);
  EXPECT_EQ(TEmissorNFe::Mail(), mail);
}

TEST_F(EmissorNFeTest, TheCscIsStoredProtectedAndOpenedOnlyForTheEmitter) {
  crypto::SetArquivoChaveSegredos((pasta_ / "chave" / "segredos.chave").string());
  // The destructor resets the key file even when a failed ASSERT leaves the test early, so the
  // path does not carry over to the next test.
  struct Restaurar {
    ~Restaurar() { crypto::SetArquivoChaveSegredos(""); }
  } restaurar;
  const std::string csc = "0123456789ABCDEF0123456789ABCDEF0123";  // the longest SEFAZ issues
  GravarCSCEmpresa(Conn(), csc);
  // The column is read directly, past the program's own loading, to see what is really stored.
  db::TQuery q(Conn(), "SELECT csc FROM empresa");
  q.Open();
  const std::string guardado = q.FieldByName("csc").AsString();
  EXPECT_TRUE(crypto::EhSegredoProtegido(guardado)) << guardado;
  // The plain code may not appear even as a part of the stored text.
  EXPECT_EQ(guardado.find(csc), std::string::npos);
  CarregarEmpresaDoBanco();
  // The company record in memory keeps the protected form; the plain one is found only in the
  // component's configuration.
  EXPECT_EQ(DadosEmpresa.CSC, guardado);
  ASSERT_NE(Emissor(), nullptr) << (Mensagens().empty() ? "" : Mensagens()[0]);
  EXPECT_EQ(Componente().Configuracoes().Geral().CSC(), csc);

  // A value this installation cannot open stops the emitter with a message naming the CSC.
  TEmissorNFe::DeleteInstance();
  // Another key file stands for another installation: the stored value is intact but cannot be
  // opened with this key.
  crypto::SetArquivoChaveSegredos((pasta_ / "outra" / "segredos.chave").string());
  EXPECT_EQ(Emissor(), nullptr);
  ASSERT_EQ(Mensagens().size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this checks the beginning
  // of the message and leaves the rest free.
  EXPECT_EQ(Mensagens()[0].rfind("O CSC da empresa não pôde ser aberto", 0), 0u) << Mensagens()[0];
}

TEST_F(EmissorNFeTest, ABadCompanyRecordRaisesItsMessageInTheFactoryBox) {
  // Each row has one bad field among otherwise accepted values. Environment 0 and 3 lie on either
  // side of the valid 1 and 2, and tax regime 0 and 4 are refused in the same way. XX shows that a
  // state must be a known one and not merely filled in.
  const struct {
    std::string uf;
    int ambiente, crt;
    const char* mensagem;
  } casos[] = {
      {"", 2, 3, "Informe a UF (sigla do estado) do destinatário."},
      {"XX", 2, 3, "Informe a UF (sigla do estado) do destinatário."},
      {"SP", 0, 3, "Informe o tipo do ambiente."},
      {"SP", 3, 3, "Informe o tipo do ambiente."},
      {"SP", 1, 0, "Informe o regime tributário."},
      {"SP", 2, 4, "Informe o regime tributário."},
  };
  for (const auto& c : casos) {
    dialogos_.Clear();
    // The three fields are set in each case, so nothing bad is left over from the row before.
    DadosEmpresa.UF = c.uf;
    DadosEmpresa.Ambiente = c.ambiente;
    DadosEmpresa.CRT = c.crt;
    EXPECT_EQ(Emissor(), nullptr) << c.mensagem;
    EXPECT_EQ(Mensagens(), std::vector<std::string>{c.mensagem});
  }
}

TEST_F(EmissorNFeTest, TheConfigurationStepSetsMailWebServicesFilesAndGeneral) {
  // Port and sender name are left out on purpose, so the checks below also cover their defaults:
  // port 587 and the placeholder name.
  Set("Email", "ServidorSMTP", "smtp.exemplo.com.br");
  Set("Email", "UsuarioEmail", "loja@exemplo.com.br");
  Set("Email", "SenhaEmail", "segredo-do-email");
  Set("Email", "EmailRemetente", "nfe@exemplo.com.br");
  // Emission type 9 must arrive as teOffLine and SSL type 6 as TLS 1.3.
  Set("InfoGeral", "tpEmissao", "9");
  Set("NFe", "SSLType", "6");
  // Both passwords are at rest protected; the emitter gets them plain.
  for (const char* chave : {"SENHAEMAIL", "SENHACERTIFICADO"}) {
    db::TQuery bruto(Conn(), std::string("SELECT valor FROM configuracoes WHERE chave = '") + chave + "'");
    bruto.Open();
    EXPECT_TRUE(crypto::EhSegredoProtegido(bruto.Field(0).AsString())) << chave;
  }
  ASSERT_NE(Emissor(), nullptr);
  TDAZoMail& mail = *TEmissorNFe::Mail();
  EXPECT_EQ(mail.Host, "smtp.exemplo.com.br");
  EXPECT_EQ(mail.Port, "587");
  EXPECT_EQ(mail.Username, "loja@exemplo.com.br");
  EXPECT_EQ(mail.Password, "segredo-do-email");
  EXPECT_EQ(mail.From, "nfe@exemplo.com.br");
  EXPECT_EQ(mail.FromName, "Digite o Remetente");
  // With the default port 587 the connection starts plain and is upgraded, so TLS is on and SSL
  // off.
  EXPECT_FALSE(mail.SetSSL);
  EXPECT_TRUE(mail.SetTLS);
  EXPECT_FALSE(mail.ReadingConfirmation);
  EXPECT_FALSE(mail.UseThread);

  nfe::TConfiguracoesNFe& conf = Componente().Configuracoes();
  EXPECT_EQ(conf.WebServices().UF(), "SP");
  EXPECT_EQ(conf.WebServices().Ambiente, taHomologacao);
  // No row was written for the waiting time, attempts, interval or timeout, so these are the
  // values used when the settings are silent.
  EXPECT_EQ(conf.WebServices().AguardarConsultaRet, 1000u);
  EXPECT_EQ(conf.WebServices().Tentativas(), 5);
  EXPECT_EQ(conf.WebServices().IntervaloTentativas(), 1000u);
  EXPECT_EQ(conf.WebServices().TimeOut(), 15000);
  EXPECT_TRUE(conf.WebServices().AjustaAguardaConsultaRet);
  EXPECT_EQ(conf.WebServices().SSLType(), LT_TLSv1_3);
  EXPECT_EQ(conf.Geral().FormaEmissao, teOffLine);
  EXPECT_EQ(conf.Geral().ForcarGerarTagRejeicao938, fgtSempre);
  EXPECT_EQ(conf.Geral().ModeloDF(), nfe::moNFe);
  EXPECT_EQ(conf.Geral().VersaoDF, nfe::ve400);
  // The company row holds the identifier as 1, and it is padded with zeros to six digits.
  EXPECT_EQ(conf.Geral().IdCSC(), "000001");
  EXPECT_EQ(conf.Geral().CSC(), "CSC-DE-TESTE");
  EXPECT_TRUE(conf.Geral().Salvar);
  EXPECT_EQ(conf.Geral().SSLLib(), libOpenSSL);
  EXPECT_EQ(conf.Certificados().ArquivoPFX(), (pasta_ / "certificado.pfx").string());
  EXPECT_EQ(conf.Certificados().Senha(), cert_.password);
  EXPECT_FALSE(conf.Arquivos().Salvar);
  EXPECT_EQ(conf.Arquivos().PathNFe, enviadas_);
  // An April 2024 date gives folder 202404 and model 55 gives NFe. The path comes back without a
  // closing slash, so one is added for the comparison; below, model 65 gives NFCe.
  const std::string pasta = conf.Arquivos().GetPathNFe(EncodeDate(2024, 4, 5), kCnpjEmpresa, "", 55);
  EXPECT_EQ(pasta + "/", enviadas_ + kCnpjEmpresa + "/NFe/202404/");

  // Port 465 uses SSL from the first byte, so the two flags must swap.
  Set("Email", "PortaEmail", "465");
  Set("InfoGeral", "tpEmissao", "1");
  DadosEmpresa.Ambiente = 1;
  // The references taken above stay valid, because this call configures the same shared objects
  // again. It also shows that a second call overwrites values and does not just fill in empty
  // ones.
  ASSERT_NE(Emissor(nfe::toNFCe, nfe::toDownload), nullptr);
  EXPECT_TRUE(mail.SetSSL);
  EXPECT_FALSE(mail.SetTLS);
  EXPECT_EQ(conf.Geral().FormaEmissao, teNormal);
  EXPECT_EQ(conf.WebServices().Ambiente, taProducao);
  EXPECT_EQ(conf.Geral().ForcarGerarTagRejeicao938, fgtNunca);
  EXPECT_FALSE(conf.Geral().Salvar);
  EXPECT_EQ(conf.Arquivos().GetPathNFe(EncodeDate(2024, 4, 5), kCnpjEmpresa, "", 65) + "/",
            enviadas_ + kCnpjEmpresa + "/NFCe/202404/");
}

TEST_F(EmissorNFeTest, NfceLayoutFollowsTheStateAndInCearaTheVersionSetting) {
  // Only Ceará reads the version setting: 0 there gives layout 3.10 with QR code 1.00, while 1 or
  // no row gives 4.00 with 2.00. SP and RS also have 0 stored and still get 4.00.
  const struct {
    const char* uf;
    const char* versao;  // nullptr: no row
    nfe::TfscVersaoDF layout;
    nfe::TfscVersaoQrCode qr;
  } casos[] = {
      {"CE", "0", nfe::ve310, nfe::veqr100}, {"CE", "1", nfe::ve400, nfe::veqr200},
      {"CE", nullptr, nfe::ve400, nfe::veqr200}, {"SP", "0", nfe::ve400, nfe::veqr200},
      {"RS", "0", nfe::ve400, nfe::veqr200},
  };
  for (const auto& c : casos) {
    DadosEmpresa.UF = c.uf;
    // Settings last from case to case, so the row has to be deleted for the null case; otherwise
    // the 1 written just before would still be read.
    if (c.versao)
      Set("NFe", "VersaoNFe", c.versao);
    else
      Apagar("NFe", "VersaoNFe");
    ASSERT_NE(Emissor(nfe::toNFCe), nullptr) << c.uf;
    EXPECT_EQ(Componente().Configuracoes().Geral().ModeloDF(), nfe::moNFCe);
    EXPECT_EQ(Componente().Configuracoes().Geral().VersaoDF, c.layout) << c.uf << (c.versao ? c.versao : "-");
    EXPECT_EQ(Componente().Configuracoes().Geral().VersaoQRCode, c.qr) << c.uf << (c.versao ? c.versao : "-");
  }
}

TEST_F(EmissorNFeTest, CertificateTypeTwoKeepsThePreviousCallsValues) {
  // This first call, with type 0, puts the file path into the component.
  ASSERT_NE(Emissor(), nullptr);
  Set("NFe", "TipoCertificado", "2");
  // The new path must be ignored under type 2, so the component keeps the file and the library of
  // the first call.
  Set("NFe", "CaminhoCertificado", "/outro/certificado.pfx");
  ASSERT_NE(Emissor(), nullptr);
  EXPECT_EQ(Componente().Configuracoes().Certificados().ArquivoPFX(), (pasta_ / "certificado.pfx").string());
  EXPECT_EQ(Componente().Configuracoes().Geral().SSLLib(), libOpenSSL);
  Set("NFe", "TipoCertificado", "1");
  // The serial is typed in lower case with a space and must arrive as 0A1B. Switching to type 1
  // also clears the file path and changes the library, leaving a single source for the
  // certificate.
  Set("NFe", "numeroSerieCertificado", "0a 1b");
  ASSERT_NE(Emissor(), nullptr);
  EXPECT_EQ(Componente().Configuracoes().Certificados().ArquivoPFX(), "");
  EXPECT_EQ(Componente().Configuracoes().Certificados().NumeroSerie(), "0A1B");
  EXPECT_EQ(Componente().Configuracoes().Geral().SSLLib(), libWinCrypt);
}

// A SAT provider that counts and records what the emitter asks.
class TProvedorSATTeste : public nfe::IProvedorSATEmissor {
 public:
  class TIntegrador : public IDAZoIntegrador {
   public:
    TDAZoComponent& Componente() override { return componente; }
    void Clear() override {}
    const std::string& NomeComponente() const override { return nome; }
    void SetNomeComponente(const std::string& v) override { nome = v; }
    std::vector<std::string>& Parametros() override { return parametros; }
    void SetNomeMetodo(const std::string&, bool) override {}
    std::string Enviar(bool) override { return ""; }
    // A reference has to point to something that outlives the call, so the parameter list serves
    // here as well.
    const std::vector<std::string>& Respostas() const override { return parametros; }
    TDAZoComponent componente;
    std::string nome;
    std::vector<std::string> parametros;
    // Raised by the provider below and not by the integrator itself.
    int pastasDefinidas = 0;
  };
  // Ownership passes to the caller; the counter shows whether the emitter builds one integrator or
  // one for each call.
  std::unique_ptr<IDAZoIntegrador> CriarIntegrador() override {
    ++criados;
    return std::make_unique<TIntegrador>();
  }
  int EquipamentoSAT() override { return equipamento; }
  // The downcast holds because this provider creates nothing but TIntegrador.
  void ConfigurarPastasIntegrador(IDAZoIntegrador& i) override { ++static_cast<TIntegrador&>(i).pastasDefinidas; }
  int criados = 0;
  // The value 2 counts as SAT equipment in the test below, and 0 as having none.
  int equipamento = 2;
};

TEST_F(EmissorNFeTest, TheIntegratorIsLinkedOnlyForNfceInCearaWithSatEquipment) {
  TProvedorSATTeste provedor;
  nfe::SetProvedorSATEmissor(&provedor);
  ASSERT_NE(Emissor(nfe::toNFCe), nullptr);
  // The integrator is created even for SP, but neither linked nor given its folders.
  EXPECT_EQ(provedor.criados, 1);
  EXPECT_EQ(Componente().Integrador(), nullptr);  // SP

  DadosEmpresa.UF = "CE";
  ASSERT_NE(Emissor(nfe::toNFCe), nullptr);
  auto* integrador = static_cast<TProvedorSATTeste::TIntegrador*>(TEmissorNFe::Integrador());
  EXPECT_EQ(Componente().Integrador(), integrador);
  // Still 1 after two calls, so the SP call did not set the folders.
  EXPECT_EQ(integrador->pastasDefinidas, 1);
  ASSERT_NE(Emissor(nfe::toNFe), nullptr);
  EXPECT_EQ(Componente().Integrador(), nullptr);
  // For model 55 in Ceará the link is removed, yet the folders are set again.
  EXPECT_EQ(integrador->pastasDefinidas, 2);

  ASSERT_NE(Emissor(nfe::toNFCe), nullptr);
  provedor.equipamento = 0;
  ASSERT_NE(Emissor(nfe::toNFe), nullptr);
  // Without equipment the step is skipped altogether: the link made for the NFC-e stays although
  // the note is now model 55, and the folder count stops at 3.
  EXPECT_EQ(Componente().Integrador(), integrador);  // left as it was
  EXPECT_EQ(integrador->pastasDefinidas, 3);
  // Five calls shared one integrator.
  EXPECT_EQ(provedor.criados, 1);
}

TEST_F(EmissorNFeTest, StoredPathsFollowTheKeyAndTheLastKindAsked) {
  ASSERT_NE(Emissor(), nullptr);
  // This note is there for the count at the end, which shows that asking for paths and being
  // refused a key leave the loaded notes alone.
  Componente().NotasFiscais().Add();
  const std::string chave = kChave;
  const std::string pasta = enviadas_ + kCnpjEmpresa + "/NFe/202404/";
  EXPECT_EQ(Emissor()->CaminhoPelaChave(nfe::txNFe, chave, "").Value, pasta + chave + "-nfe.xml");
  EXPECT_EQ(Emissor()->CaminhoPelaChave(nfe::txCancelamento, chave, "").Value, pasta + chave + "-eve-canc.xml");
  // The sequence number makes no difference to the path: a note has one file for its correction
  // letters.
  for (const char* n : {"", "1", "7"})
    EXPECT_EQ(Emissor()->CaminhoPelaChave(nfe::txCCe, chave, n).Value, pasta + chave + "-eve-cce.xml");
  ASSERT_NE(Emissor(nfe::toNFCe), nullptr);
  // The same key now leads to the NFCe folder, so the folder comes from the kind last asked of the
  // factory and not from the key.
  const TReturnString nfce = Emissor(nfe::toNFCe)->CaminhoPelaChave(nfe::txNFe, chave, "");
  EXPECT_FALSE(nfce.HasError);
  EXPECT_EQ(nfce.Value, enviadas_ + kCnpjEmpresa + "/NFCe/202404/" + chave + "-nfe.xml");
  // The settings may hold the company's CNPJ punctuated; the notes are filed under its digits all the same.
  DadosEmpresa.CNPJ = "11.222.333/0001-81";
  EXPECT_EQ(Emissor(nfe::toNFCe)->CaminhoPelaChave(nfe::txNFe, chave, "").Value, nfce.Value);
  DadosEmpresa.CNPJ = kCnpjEmpresa;

  // The keys have 43, 45, 44 and 44 characters. The last two have the right length but hold a
  // slash or dots, so digits are required as well as length; otherwise a key could lead the path
  // out of the sent folder.
  for (const std::string& ruim : std::vector<std::string>{chave.substr(0, 43), chave + "1",
                                                         "3524041122233300018155001000000123112345670/",
                                                         "../../" + chave.substr(6)}) {
    const TReturnString r = Emissor()->CaminhoPelaChave(nfe::txNFe, ruim, "");
    EXPECT_TRUE(r.HasError) << ruim;
    EXPECT_EQ(r.Mensage, "A chave deve conter 44 caracteres") << ruim;
    EXPECT_EQ(Emissor()->CarregarPelaChave(nfe::txNFe, ruim, "").Mensage, "A chave deve conter 44 caracteres");
  }
  EXPECT_EQ(Componente().NotasFiscais().Count(), 1);
}

TEST_F(EmissorNFeTest, ReadingAndSavingNotes) {
  TEmissorNFe* emissor = Emissor();
  ASSERT_NE(emissor, nullptr);
  EXPECT_EQ(emissor->GetXML().Mensage, "Xml não carregada.");
  EXPECT_TRUE(emissor->GetXML().HasError);

  const TReturnBoolean ausente = emissor->LerArquivoXML((pasta_ / "nao-existe.xml").string());
  EXPECT_TRUE(ausente.HasError);
  EXPECT_EQ(ausente.Mensage, "Arquivo não encontrado.");

  // Well-formed XML that is not a note, so the refusal is about its content and not its syntax.
  GravarArquivoTexto(pasta_ / "outra-coisa.xml", "<?xml version=\"1.0\"?><pedido><item>1</item></pedido>");
  // The note added here must be gone after the failed read: a refused file leaves the list empty
  // and does not keep the previous note.
  Componente().NotasFiscais().Add();
  const TReturnBoolean invalido = emissor->LerArquivoXML((pasta_ / "outra-coisa.xml").string());
  EXPECT_TRUE(invalido.HasError);
  EXPECT_EQ(invalido.Mensage, "Arquivo não é válido.");
  EXPECT_EQ(Componente().NotasFiscais().Count(), 0);
  EXPECT_EQ(TEmissorNFe::ArquivoXMLAtual(), "");

  const std::string arquivo = ArquivoDeNota();
  const TReturnBoolean lido = emissor->LerArquivoXML(arquivo);
  ASSERT_FALSE(lido.HasError) << lido.Mensage;
  EXPECT_TRUE(lido.Value);
  EXPECT_EQ(TEmissorNFe::ArquivoXMLAtual(), arquivo);
  EXPECT_EQ(emissor->GetXML().Value, Componente().NotasFiscais()[0].XMLOriginal());
  EXPECT_NE(emissor->GetXML().Value.find("<infNFe"), std::string::npos);

  // Asking for the emitter again clears the current path but keeps the loaded note, which is why
  // it can still be saved below.
  ASSERT_NE(Emissor(), nullptr);
  EXPECT_EQ(TEmissorNFe::ArquivoXMLAtual(), "");  // every GetInstance clears it
  EXPECT_TRUE(emissor->GravarXML(""));
  const std::string chave = Componente().NotasFiscais()[0].NumID();
  const std::string esperado = enviadas_ + kCnpjEmpresa + "/NFe/202404/" + chave + "-nfe.xml";
  EXPECT_EQ(TEmissorNFe::ArquivoXMLAtual(), esperado);
  EXPECT_TRUE(fs::exists(esperado));
  // Saving and searching must arrive at the same path, or a stored note could not be found again
  // by its key.
  EXPECT_EQ(emissor->CaminhoPelaChave(nfe::txNFe, chave, "").Value, esperado);
  EXPECT_FALSE(emissor->CarregarPelaChave(nfe::txNFe, chave, "").HasError);
  EXPECT_EQ(TEmissorNFe::ArquivoXMLAtual(), esperado);

  // The old text must disappear, so the call replaces the caller's string and does not append to
  // it.
  std::string erros = "antigo";
  emissor->ValidarRegrasdeNegocios(erros);
  EXPECT_EQ(erros.find("antigo"), std::string::npos);
}

TEST_F(EmissorNFeTest, AnUnwritableFolderRaisesWithTheStatusWindowHidden) {
  TEmissorNFe* emissor = Emissor();
  ASSERT_NE(emissor, nullptr);
  ASSERT_FALSE(emissor->LerArquivoXML(ArquivoDeNota()).HasError);
  // An ordinary file takes the place of a folder, so the write fails whatever rights the user
  // running the tests has.
  GravarArquivoTexto(pasta_ / "arquivo-comum", "x");
  dialogos_.Clear();
  EXPECT_ANY_THROW(emissor->GravarXML((pasta_ / "arquivo-comum" / "nota.xml").string()));
  ASSERT_FALSE(dialogos_.Calls().empty());
  // The last dialog call must be the closing, which shows that the status window is taken down on
  // the way out of the exception too.
  EXPECT_EQ(dialogos_.Last().Kind, TDialogCallKind::FecharStatus);
}

TEST_F(EmissorNFeTest, ReadingEvents) {
  TEmissorNFe* emissor = Emissor();
  ASSERT_NE(emissor, nullptr);
  EXPECT_EQ(emissor->LerArquivoEvento((pasta_ / "falta.xml").string()).Mensage, "Arquivo não encontrado.");
  // The file exists and parses but holds no event, which separates this refusal from the missing
  // file above.
  GravarArquivoTexto(pasta_ / "nada.xml", "<?xml version=\"1.0\"?><nada/>");
  EXPECT_EQ(emissor->LerArquivoEvento((pasta_ / "nada.xml").string()).Mensage, "Arquivo não é válido.");
  EXPECT_EQ(Componente().EventoNFe().Evento.Count(), 0);
  EXPECT_EQ(TEmissorNFe::ArquivoEventoAtual(), "");
}

TEST_F(EmissorNFeTest, MonthlyFoldersOfAPeriodInKindOrder) {
  TEmissorNFe* emissor = Emissor(nfe::toNFe, nfe::toEnvioEmail);
  ASSERT_NE(emissor, nullptr);
  const std::string base = enviadas_ + kCnpjEmpresa + "/";
  // November and February lie just outside the period. The January CTe folder is created before
  // the NFe one, yet the result lists NFe first, so creation order plays no part.
  for (const char* p : {"NFe/202512", "NFCe/202512", "MDFe/202512", "CTe/202601", "NFe/202601", "NFe/202511",
                        "NFe/202602"})
    fs::create_directories(base + p);
  // The days do not cut anything: 15 December to 10 January takes both months whole. Months come
  // first and kinds are ordered within each.
  TReturnList<std::string> r = emissor->GetXMLsPeriodo(EncodeDate(2025, 12, 15), EncodeDate(2026, 1, 10));
  // Take hands the list over to the caller, who has to keep it alive; the error fields are still
  // read from the result afterwards.
  std::unique_ptr<std::vector<std::string>> lista = r.Take();
  ASSERT_NE(lista, nullptr);
  EXPECT_FALSE(r.HasError);
  EXPECT_EQ(*lista, (std::vector<std::string>{base + "NFe/202512/", base + "NFCe/202512/", base + "MDFe/202512/",
                                              base + "NFe/202601/", base + "CTe/202601/"}));

  TReturnList<std::string> vazio = emissor->GetXMLsPeriodo(EncodeDate(2024, 3, 1), EncodeDate(2024, 5, 1));
  std::unique_ptr<std::vector<std::string>> nenhum = vazio.Take();
  // With no folder in the period the caller gets an empty list and not null. HasError is set but
  // the message is empty, so a caller that shows it needs a text of its own.
  ASSERT_NE(nenhum, nullptr);
  EXPECT_TRUE(nenhum->empty());
  EXPECT_TRUE(vazio.HasError);
  EXPECT_EQ(vazio.Mensage, "");
}

}  // namespace
