// Links of the fiscal-document and NF-e components (mail, integrator, DANFE) and mailing through a real
// SMTP exchange on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dfe/mail.h"
#include "dfe_doubles.h"
#include "fakes/mime_outline.h"
#include "fakes/smtp_stub.h"
#include "sefaz_fixture.h"

namespace {

using namespace sefaztest;

// Covers both orders of destruction: in the first block the linked objects die while the component
// lives, in the second the component dies while they live.
TEST(Links, MailAndIntegratorAreClearedWhicheverGoesFirst) {
  {
    auto mail = std::make_unique<TDAZoMail>();
    auto integrador = std::make_unique<TIntegradorRoteirizado>();
    TDAZoDFe dfe;
    dfe.SetMAIL(mail.get());
    dfe.SetIntegrador(integrador.get());
    // Reset by hand, since leaving the block would destroy dfe first: it is declared last, and
    // locals die in reverse order.
    mail.reset();
    integrador.reset();
    EXPECT_EQ(dfe.MAIL(), nullptr);
    EXPECT_EQ(dfe.Integrador(), nullptr);
  }
  {
    TDAZoMail mail;
    TIntegradorRoteirizado integrador;
    auto dfe = std::make_unique<nfe::TDAZoNFe>();
    auto outro = std::make_unique<nfe::TDAZoNFe>();
    dfe->SetMAIL(&mail);
    outro->SetMAIL(&mail);
    dfe->SetIntegrador(&integrador);
    // The component goes first: the mail's and integrator's later destruction must not reach it.
    dfe.reset();
    // Two components share one mail, so the end of dfe may take away its own link and nothing of
    // outro's.
    EXPECT_EQ(outro->MAIL(), &mail);
    outro->SetMAIL(nullptr);
    EXPECT_EQ(outro->MAIL(), nullptr);
  }
}

TEST(Links, DanfeLinksBothWaysAndIsClearedWhicheverGoesFirst) {
  // Declared outside the block so that its pointer can still be asked after both components of the
  // block are gone.
  TDANFEGravador danfe;
  {
    nfe::TDAZoNFe nfe;
    nfe.SetDANFE(&danfe);
    EXPECT_EQ(danfe.DAZoNFe(), &nfe);
    // Either setter updates the other side too, so an equal value has to end the exchange. The
    // counter shows it: it stays at 1 after two more calls.
    EXPECT_EQ(danfe.LigacoesFeitas, 1);
    // The same value again stops at once.
    nfe.SetDANFE(&danfe);
    danfe.SetDAZoNFe(&nfe);
    EXPECT_EQ(danfe.LigacoesFeitas, 1);

    // Moving the DANFE to another component clears the first one's link.
    nfe::TDAZoNFe outro;
    danfe.SetDAZoNFe(&outro);
    EXPECT_EQ(nfe.DANFE(), nullptr);
    EXPECT_EQ(outro.DANFE(), &danfe);
    nfe.SetDANFE(&danfe);
    EXPECT_EQ(outro.DANFE(), nullptr);
    EXPECT_EQ(danfe.DAZoNFe(), &nfe);
  }
  // outro was already unlinked when the block ended, so it is the destruction of nfe that cleared
  // this pointer.
  EXPECT_EQ(danfe.DAZoNFe(), nullptr);

  nfe::TDAZoNFe nfe;
  {
    TDANFEGravador temporario;
    nfe.SetDANFE(&temporario);
    EXPECT_EQ(nfe.DANFE(), &temporario);
  }
  EXPECT_EQ(nfe.DANFE(), nullptr);
}

TEST(Links, FreeNotificationCountsEachLink) {
  struct TObservador : TDAZoComponent {
    // Addresses only: the component is on its way out.
    std::vector<std::uintptr_t> avisos;
    void Notification(TDAZoComponent* c, TOperation op) override {
      if (op == TOperation::opRemove) avisos.push_back(reinterpret_cast<std::uintptr_t>(c));
    }
  };
  TObservador a;
  auto b = std::make_unique<TObservador>();
  // Taken before the reset, which leaves b null, and through the base pointer, because that is the
  // type Notification hands over.
  const auto endereco = reinterpret_cast<std::uintptr_t>(static_cast<TDAZoComponent*>(b.get()));
  a.FreeNotification(b.get());
  a.FreeNotification(b.get());
  a.RemoveFreeNotification(b.get());
  b.reset();
  // Two registrations less one removal leave one, hence one notice. A list that kept each
  // component once would be empty by then and give none.
  EXPECT_EQ(a.avisos, std::vector<std::uintptr_t>{endereco});
}

class Email : public ::testing::Test {
 protected:
  void SetUp() override {
    mail_.Host = "127.0.0.1";
    mail_.Port = std::to_string(stub_.Port());
    mail_.From = "loja@example.com";
    mail_.IsHTML = true;
    nfe_.SetMAIL(&mail_);
  }

  // Members die in reverse order, so nfe_ goes before the mail_ it points to, and the server stub
  // outlasts both.
  fakes::TSmtpStub stub_;
  TDAZoMail mail_;
  nfe::TDAZoNFe nfe_;
  testsupport::TempDir pasta_;
};

TEST_F(Email, AddresseeSubjectBodiesAttachmentsAndCopies) {
  const std::string anexo = (pasta_ / "danfe.pdf").string();
  // The temporary stream closes at the end of the statement, so the file is complete when the mail
  // reads it.
  std::ofstream(anexo, std::ios::binary) << "%PDF-1.4 teste";
  std::istringstream xml("<nfeProc/>");
  std::vector<nfe::TStatusDAZoNFe> status;
  nfe_.OnStatusChange = [&](nfe::TDAZoNFe& n) { status.push_back(n.Status()); };
  // Left by an earlier mail: must not travel with this one.
  mail_.AddAddress("antigo@example.com");

  nfe_.EnviarEmail("cliente@example.com", "Sua nota", {"<p>Segue a <b>nota</b>.</p>"}, {"contador@example.com"},
                   {anexo}, &xml, "35210311222333000181550010000000011000000010-nfe.xml", {"vendas@example.com"});

  EXPECT_EQ(status, (std::vector<nfe::TStatusDAZoNFe>{nfe::stNFeEmail, nfe::stIdle}));
  ASSERT_EQ(stub_.Messages().size(), 1u);
  const fakes::TSmtpReceived recebido = stub_.Messages()[0];
  // The Cc address needs its own RCPT TO, while the Reply-To address gets none. Sorted, because
  // the order of the recipients is left open.
  std::vector<std::string> destinos = recebido.rcptTo;
  std::sort(destinos.begin(), destinos.end());
  EXPECT_EQ(destinos, (std::vector<std::string>{"<cliente@example.com>", "<contador@example.com>"}));
  const fakes::TMimeNode mensagem = fakes::ParseMime(recebido.data);
  EXPECT_EQ(mensagem.Header("Subject"), "Sua nota");
  EXPECT_NE(mensagem.Header("Cc").find("contador@example.com"), std::string::npos);
  EXPECT_NE(mensagem.Header("Reply-To").find("vendas@example.com"), std::string::npos);
  EXPECT_EQ(mensagem.Header("To").find("antigo"), std::string::npos);

  std::vector<const fakes::TMimeNode*> folhas;
  // Walks the MIME tree with an explicit stack and keeps the leaves, so the checks below do not
  // depend on how the multiparts are nested. The pointers lead into mensagem.
  std::vector<const fakes::TMimeNode*> pendentes{&mensagem};
  while (!pendentes.empty()) {
    const fakes::TMimeNode* n = pendentes.back();
    pendentes.pop_back();
    if (n->parts.empty()) folhas.push_back(n);
    for (const auto& p : n->parts) pendentes.push_back(&p);
  }
  auto folha = [&](const std::string& tipo, const std::string& nome) -> const fakes::TMimeNode* {
    for (const fakes::TMimeNode* f : folhas)
      if (f->type == tipo && (nome.empty() || f->filename == nome)) return f;
    return nullptr;
  };
  const fakes::TMimeNode* html = folha("text/html", "");
  const fakes::TMimeNode* texto = folha("text/plain", "");
  ASSERT_NE(html, nullptr) << mensagem.Shape();
  ASSERT_NE(texto, nullptr) << mensagem.Shape();
  EXPECT_NE(html->content.find("<b>nota</b>"), std::string::npos);
  // The plain body holds the words of the HTML one without its tags.
  EXPECT_NE(texto->content.find("Segue a nota."), std::string::npos);
  EXPECT_EQ(texto->content.find('<'), std::string::npos);
  const fakes::TMimeNode* nota = nullptr;
  const fakes::TMimeNode* pdf = nullptr;
  for (const fakes::TMimeNode* f : folhas) {
    if (f->filename == "35210311222333000181550010000000011000000010-nfe.xml") nota = f;
    if (f->filename == "danfe.pdf") pdf = f;
  }
  ASSERT_NE(nota, nullptr) << mensagem.Shape();
  EXPECT_EQ(nota->content, "<nfeProc/>");
  ASSERT_NE(pdf, nullptr) << mensagem.Shape();
  EXPECT_EQ(pdf->content, "%PDF-1.4 teste");
}

TEST_F(Email, WithoutAMailComponent) {
  nfe_.SetMAIL(nullptr);
  std::vector<nfe::TStatusDAZoNFe> status;
  nfe_.OnStatusChange = [&](nfe::TDAZoNFe& n) { status.push_back(n.Status()); };
  EXPECT_EQ(ErroDe([&] { nfe_.EnviarEmail("a@example.com", "x", {}); }), "Componente DAZoMail não associado");
  EXPECT_EQ(nfe_.Status(), nfe::stIdle);
  // The status had already moved to stNFeEmail when the missing mail was noticed, so the failing
  // path has to put stIdle back as well.
  EXPECT_EQ(status, (std::vector<nfe::TStatusDAZoNFe>{nfe::stNFeEmail, nfe::stIdle}));
  EXPECT_TRUE(stub_.Messages().empty());
}

}  // namespace
