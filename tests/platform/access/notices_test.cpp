/*
 * Checks the rules behind the notices sent to operators: when the mail settings are complete
 * enough to send, how the port text is read, and what each kind of notice says. It also checks the
 * list of controls that can be granted one by one and how TDireitos decides from it. Everything
 * here works on plain values, with no database and no mail server.
 */
#include "platform/access/notices.h"

#include <gtest/gtest.h>

#include "platform/access/extra_rights.h"
#include "platform/access/access_control.h"
#include "recording_notice_sender.h"

using namespace access_control;

TEST(MailSettings, PortReadsAsANumberOr587) {
  // Surrounding spaces are ignored, but the rest must be a number as a whole: "25x" falls back to
  // 587 and is not read as 25. "0" and "-1" are numbers and come back unchanged, which lets
  // NoticesOn() refuse them.
  const std::vector<std::pair<std::string, int>> casos = {
      {"587", 587}, {"465", 465}, {" 25 ", 25}, {"abc", 587}, {"", 587}, {"25x", 587}, {"0", 0}, {"-1", -1}};
  for (const auto& [texto, porta] : casos) {
    TMailSettings m;
    m.PortaEmail = texto;
    EXPECT_EQ(m.Porta(), porta) << texto;
  }
}

TEST(MailSettings, NoticesNeedEveryValueAndAPositivePort) {
  EXPECT_TRUE(testsupport::EmailCompleto().NoticesOn());
  // Pointers to members let one loop blank one field at a time. The port is left out because text
  // that is no number reads as 587 and keeps notices on, as the "abc" case shows.
  const std::vector<std::string TMailSettings::*> campos = {&TMailSettings::NomeRemetente, &TMailSettings::EmailRemetente,
                                                          &TMailSettings::UsuarioEmail, &TMailSettings::SenhaEmail,
                                                          &TMailSettings::ServidorSMTP};
  for (auto campo : campos) {
    TMailSettings m = testsupport::EmailCompleto();
    m.*campo = "";
    EXPECT_FALSE(m.NoticesOn());
  }
  TMailSettings abc = testsupport::EmailCompleto();
  abc.PortaEmail = "abc";
  EXPECT_TRUE(abc.NoticesOn());
  TMailSettings zero = testsupport::EmailCompleto();
  zero.PortaEmail = "0";
  EXPECT_FALSE(zero.NoticesOn());
}

TEST(Notices, SubjectsAndPlaceholdersReplacedOnce) {
  EXPECT_EQ(AssuntoAviso(TTipoAviso::taInclusao), "Inclusão de usuário");
  EXPECT_EQ(AssuntoAviso(TTipoAviso::taAlteracao), "Alteração de usuário");
  EXPECT_EQ(AssuntoAviso(TTipoAviso::taLembrete), "Lembrete de senha");
  EXPECT_EQ(AssuntoAviso(TTipoAviso::taTrocaSenha), "Alteração de senha");

  // The name itself contains ":senha". It must survive in the result, which shows that inserted
  // values are not searched for markers again; the unknown ":outro:" stays as written.
  TDadosAviso dados{"Ana :senha", "ana", "ana@example.com", "Caixa", "X9k2"};
  EXPECT_EQ(SubstituirMarcadores(":nome/:login/:email/:perfil/:senha/:outro:", dados),
            "Ana :senha/ana/ana@example.com/Caixa/X9k2/:outro:");
  for (auto tipo : {TTipoAviso::taInclusao, TTipoAviso::taAlteracao, TTipoAviso::taTrocaSenha}) {
    const std::string corpo = CorpoAviso(tipo, dados);
    EXPECT_NE(corpo.find("ana@example.com"), std::string::npos);
    EXPECT_NE(corpo.find("Caixa"), std::string::npos);
    EXPECT_EQ(corpo.find("X9k2"), std::string::npos) << "only the reminder carries a password";
  }
  // Counterpart of the loop: the reminder has to contain the password that the other three leave
  // out.
  EXPECT_NE(CorpoAviso(TTipoAviso::taLembrete, dados).find("X9k2"), std::string::npos);
}

TEST(ExtraRights, NinetyOneControlsEachOnce) {
  const auto& controles = ControlesExtras();
  EXPECT_EQ(controles.size(), 91u);
  // A set drops repeated pairs, so an equal count of 91 proves that no form and control pair is
  // listed twice.
  std::set<std::pair<std::string, std::string>> chaves;
  for (const auto& c : controles) chaves.insert({c.NomeForm, c.Componente});
  EXPECT_EQ(chaves.size(), 91u);

  const TControleExtra* add = FindControleExtra("TlstPessoas", "BtnAdd");
  ASSERT_NE(add, nullptr);
  // Comparing pointers shows that the form name with and without its leading "T" leads to the same
  // entry. Letter case does matter: "lstpessoas" finds nothing.
  EXPECT_EQ(add, FindControleExtra("lstPessoas", "BtnAdd"));
  EXPECT_EQ(add->Grupo, "Lista de Pessoas");
  EXPECT_EQ(add->Caption, "Adicionar");
  EXPECT_EQ(FindControleExtra("lstPessoas", "BtnFechar"), nullptr);
  EXPECT_EQ(FindControleExtra("lstpessoas", "BtnAdd"), nullptr);
  EXPECT_EQ(FindControleExtra("fmdMovimentacaoNFe", "btnNFe")->Caption, "Gerar NFe");
}

TEST(ExtraRights, UnlistedControlsAreAlwaysAllowed) {
  // With no rights at all, listed controls are refused while unlisted ones such as BtnFechar stay
  // usable.
  TDireitos nenhum;
  EXPECT_TRUE(nenhum.ControleLiberado("TlstPessoas", "BtnFechar"));
  EXPECT_FALSE(nenhum.ControleLiberado("TlstPessoas", "BtnAdd"));
  TDireitos alguns;
  // The right is stored without the "T" and asked for with it, so ControleLiberado() has to
  // normalise the form name.
  alguns.Controles.insert({"lstPessoas", "BtnAdd"});
  EXPECT_TRUE(alguns.ControleLiberado("TlstPessoas", "BtnAdd"));
  EXPECT_FALSE(alguns.ControleLiberado("TlstPessoas", "BtnEdit"));
  TDireitos master;
  master.Master = true;
  EXPECT_TRUE(master.ControleLiberado("lstPessoas", "BtnDelete"));
  EXPECT_TRUE(master.MenuLiberado("Pessoas1"));
}
