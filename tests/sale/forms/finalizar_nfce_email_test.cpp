// The NFC-e finish mailing its note, in the Qt program because the mailed DANFC-e is a banded PDF the report
// engine lays out with Qt: the loopback SEFAZ simulator authorises, an SMTP stub over STARTTLS receives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../finalizar_nfce_fixture.h"
#include "emission/emissor_nfe_factory.h"
#include "fakes/mime_outline.h"
#include "fakes/smtp_stub.h"

namespace {

class FinalizarVendaNFCeEmail : public saletest::FinalizarVendaNFCe {
 protected:
  void SetUp() override {
    FinalizarVendaNFCe::SetUp();
    if (HasFatalFailure()) return;
    Config("Email", "ServidorSMTP", "127.0.0.1");
    Config("Email", "PortaEmail", std::to_string(smtp.Port()).c_str());
    Config("Email", "UsuarioEmail", "loja");
    Config("Email", "SenhaEmail", "senha-do-smtp");
    Config("Email", "EmailRemetente", "nfe@loja.example.com");
    Config("Email", "NomeRemetente", "Loja Exemplo");
    // The emitter the finish will get, told to trust the stub's authority.
    ASSERT_NE(nfe::TEmissorNFeFactory::GetEmissorNFe(nfe::toNFCe, Programa(), nfe::toEmissao), nullptr);
    nfe::TEmissorNFe::Mail()->SMTP().Settings().caFile = smtp.CaFile();
  }
  static fakes::TSmtpStubOptions Opcoes() {
    return fakes::TSmtpStubOptions::StartTlsComLogin("loja", "senha-do-smtp");
  }
  static void Anexos(const fakes::TMimeNode& no, std::vector<std::string>& nomes) {
    if (!no.filename.empty()) nomes.push_back(no.filename);
    for (const fakes::TMimeNode& parte : no.parts) Anexos(parte, nomes);
  }

  fakes::TSmtpStub smtp{Opcoes()};
};

TEST_F(FinalizarVendaNFCeEmail, TheAuthorisedNoteGoesToTheMovementsAddressWithItsXmlAndDanfce) {
  venda->GetDados().Cliente->Email = "cliente@example.com";
  fin->FinalizarVenda();
  EXPECT_TRUE(Textos().empty()) << Textos().front();
  const std::string chave = Movimento("chaveNfe");
  ASSERT_EQ(chave.size(), 44u);
  ASSERT_EQ(smtp.Messages().size(), 1u);
  const fakes::TSmtpReceived recebida = smtp.Messages()[0];
  EXPECT_EQ(recebida.rcptTo, std::vector<std::string>{"<cliente@example.com>"});
  std::vector<std::string> anexos;
  Anexos(fakes::ParseMime(recebida.data), anexos);
  EXPECT_EQ(anexos, (std::vector<std::string>{chave + "-nfe.xml", chave + "-nfe.pdf"}));
  EXPECT_FALSE(Bobina().empty()) << "and printed";
  EXPECT_EQ(janela->limpezas, 1);
}

}  // namespace
