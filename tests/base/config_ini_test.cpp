/*
 * Checks how TConfigIni loads VLMR.cfg and how its setters write it back, each test in its own
 * temporary folder. Tests prepare the file with Write, go through GetInstance, and compare the
 * stored text through Text or a separate TIniFile. The instance lives on between calls, so a test
 * that wants the file read again calls DeleteInstance first. ArquivoConfig, ChaveConfig and
 * ModoPosto are globals shared with the code under test, and some tests set them before loading or
 * writing.
 */
#include "base/config_ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "base/empresa.h"
#include "base/ini_file.h"
#include "base/scrambler.h"
#include "base_fixture.h"
#include "dfe/format_settings.h"
#include "platform/crypto/secret_protection.h"
#include "platform/rtl/encoding.h"
#include "platform/rtl/exception.h"

namespace {

class ConfigIni : public TBaseEnvTest {
 protected:
  std::string Cfg() const { return PathOf("VLMR.cfg"); }
  // The file as UTF-8 text.
  std::string Text() const { return Win1252ToUtf8(ReadFile(Cfg())); }
  // The literals here are UTF-8 while the file is Windows-1252, so text is converted on the way in
  // and, in Text, on the way out.
  void Write(const std::string& utf8) { WriteFile(Cfg(), Utf8ToWin1252(utf8, TUnmappable::Refuse)); }
};

TEST_F(ConfigIni, WithoutAFileEveryDefaultHoldsAndNothingIsWritten) {
  TConfigIni& c = TConfigIni::GetInstance();
  // NewConfig tells that no file was found when the instance was built.
  EXPECT_TRUE(c.NewConfig());
  EXPECT_EQ(ArquivoConfig, Cfg());
  EXPECT_FALSE(std::filesystem::exists(Cfg()));
  EXPECT_EQ(c.MiniImpressora().Porta(), "COM0");
  EXPECT_EQ(c.MiniImpressora().Fabricante(), 3);
  EXPECT_EQ(c.MiniImpressora().KeyCode1(), -1);
  EXPECT_EQ(c.MiniImpressora().Mensagem(), "Volte Sempre!!!");
  EXPECT_TRUE(c.MiniImpressora().QRCodeLateral());
  EXPECT_EQ(c.TEF().NumeroTerminal(), "SE000001");
  EXPECT_EQ(c.TEF().PDV(), 1);
  EXPECT_EQ(c.TEF().EnderecoIP(), "127.0.0.1");
  EXPECT_EQ(c.AcessoREST().Porta(), 8082);
  // User and password share one default; the test compares them with each other and does not spell
  // the value out.
  EXPECT_EQ(c.AcessoREST().Usuario(), c.AcessoREST().Senha());
  EXPECT_FALSE(c.AcessoREST().Senha().empty());
  EXPECT_EQ(c.ConectorServidor().Port(), 3306);
  EXPECT_EQ(c.ConectorServidor().HostName(), "");
  EXPECT_EQ(c.ECF().Baud(), 115200);
  EXPECT_EQ(c.ECF().Impressora(), -1);
  EXPECT_EQ(c.ECF().HandShake(), 2);
  EXPECT_EQ(c.Balanca().Porta(), "COM1");
  EXPECT_EQ(c.Balanca().Parity(), TSerialParity::pNone);
  EXPECT_EQ(c.Concentrador().IP(), "127.0.0.1");
  EXPECT_EQ(c.Concentrador().Porta(), "0");
  EXPECT_EQ(c.ServOnline().TempoIntervalo(), 10);
  EXPECT_TRUE(c.Pdv().EstoqueTempoReal());
  EXPECT_EQ(c.SAT().NumeroSessao(), 0);
  EXPECT_TRUE(c.BaixaAutomatica());
  EXPECT_TRUE(c.BackupAutomatico());
  EXPECT_TRUE(c.GerarComprovante());
  EXPECT_FALSE(c.GerarResumoCliente());
  EXPECT_FALSE(c.Sincronizar());
  EXPECT_EQ(c.UltChecAtualizacao(), 0);
  EXPECT_FALSE(c.NFE().UsarUniDANFE());
  // Checked a second time because the getters have run since: reading defaults must not create the
  // file either.
  EXPECT_FALSE(std::filesystem::exists(Cfg()));
}

// The constructor can be called from outside but does nothing except raise; instances come from
// GetInstance.
TEST_F(ConfigIni, CreateNeverBuildsAnObject) {
  try {
    TConfigIni c;
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Para obter um TConfigIni invoque o método GetIntance");
  }
}

TEST_F(ConfigIni, SettersWriteAtOnceAndANewInstanceReadsThem) {
  TConfigIni& c = TConfigIni::GetInstance();
  c.MiniImpressora().SetFabricante(5);
  // Looked for straight after the setter, with the instance still alive, so the value cannot have
  // waited for a later save.
  EXPECT_NE(Text().find("[MiniImpressora]\r\nfabricante=5\r\n"), std::string::npos) << Text();
  // The file holds connection data, so its owner alone may read and write it.
  EXPECT_EQ(std::filesystem::status(Cfg()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  c.MiniImpressora().SetKeyCode1(7);
  c.SetBackupAutomatico(false);
  // The time of day is dropped on storing: 10:00 on 15 March 2021 becomes 44270, the number of
  // days since 30 December 1899, and reads back as the bare date.
  c.SetUltChecAtualizacao(EncodeDateTime(2021, 3, 15, 10, 0, 0));
  c.TEF().SetTipo(1);
  c.Balanca().SetParity(TSerialParity::pEven);
  EXPECT_NE(Text().find("ultimaChecagemAtualizacao=44270\r\n"), std::string::npos);
  EXPECT_NE(Text().find("BackupAutomatico=False\r\n"), std::string::npos);
  // Drops the values held in memory, so what d returns below can only come from the file.
  TConfigIni::DeleteInstance();
  TConfigIni& d = TConfigIni::GetInstance();
  EXPECT_FALSE(d.NewConfig());
  EXPECT_EQ(d.MiniImpressora().Fabricante(), 5);
  EXPECT_EQ(d.MiniImpressora().KeyCode1(), 7);
  EXPECT_FALSE(d.BackupAutomatico());
  EXPECT_EQ(d.UltChecAtualizacao(), EncodeDate(2021, 3, 15));
  EXPECT_EQ(d.TEF().Tipo(), 1);
  EXPECT_EQ(d.Balanca().Parity(), TSerialParity::pEven);
}

TEST_F(ConfigIni, ConnectionValuesAreStoredScrambledAndThePasswordProtected) {
  // The key has to be in place before the first setter runs, because the scrambled values expected
  // below are computed with it.
  ChaveConfig = CalcularChave("VLMR");
  TConfigIni& c = TConfigIni::GetInstance();
  c.ConectorServidor().SetHostName("db-01.loja");
  c.ConectorServidor().SetPassword("s3gr3d0!");
  c.ConectorServidor().SetPort(3307);
  c.SetSincronizar(true);
  TIniFile ini(Cfg());
  // The host name is scrambled with an alphabet of its own, the port and the switch with the
  // general one.
  EXPECT_EQ(*ini.Read("Servidor", "HostName"), Codificar("db-01.loja", ChaveConfig, kAlfabetoHost));
  // The stored form of the password is not predicted, only recognised as protected and turned back
  // into the clear text.
  EXPECT_TRUE(crypto::EhSegredoProtegido(*ini.Read("Servidor", "Password")));
  EXPECT_EQ(crypto::RevelarSegredo(*ini.Read("Servidor", "Password")), "s3gr3d0!");
  EXPECT_EQ(*ini.Read("Servidor", "Port"), Codificar("3307", ChaveConfig, kAlfabetoGeral));
  // This switch is stored as a scrambled "S" or "N", unlike BackupAutomatico, which is written as
  // plain True or False.
  EXPECT_EQ(*ini.Read("Connection", "sincronizar"), Codificar("S", ChaveConfig, kAlfabetoGeral));
  EXPECT_EQ(Text().find("s3gr3d0!"), std::string::npos);
  TConfigIni::DeleteInstance();
  TConfigIni& d = TConfigIni::GetInstance();
  EXPECT_EQ(d.ConectorServidor().HostName(), "db-01.loja");
  EXPECT_EQ(d.ConectorServidor().Password(), "s3gr3d0!");
  EXPECT_EQ(d.ConectorServidor().Port(), 3307);
  // The local connection keeps its default port, so setting the server's values has not spilled
  // into its section.
  EXPECT_EQ(d.ConectorLocal().Port(), 3306);
  EXPECT_TRUE(d.Sincronizar());
  d.SetSincronizar(false);
  EXPECT_EQ(*TIniFile(Cfg()).Read("Connection", "sincronizar"), Codificar("N", ChaveConfig, kAlfabetoGeral));
  // A value the host-name alphabet cannot hold is refused before anything is written.
  std::string before = ReadFile(Cfg());
  // The space is what the alphabet lacks. Both the value in memory and the bytes of the file must
  // be as before.
  EXPECT_THROW(d.ConectorServidor().SetHostName("db 01"), Exception);
  EXPECT_EQ(d.ConectorServidor().HostName(), "db-01.loja");
  EXPECT_EQ(ReadFile(Cfg()), before);
}

TEST_F(ConfigIni, AnOlderFilesPasswordsAreReadAndStoredProtectedAtTheNextStart) {
  ChaveConfig = CalcularChave("4VLMR");
  // As an earlier version wrote it: the connections' passwords scrambled with the file's key, the sales
  // concentrator's in plain text.
  Write("[Connection]\r\nPassword=" + Codificar("local#1", ChaveConfig, kAlfabetoGeral) +
        "\r\n[Servidor]\r\nUser=" + Codificar("loja", ChaveConfig, kAlfabetoGeral) +
        "\r\nPassword=" + Codificar("s3gr3d0!", ChaveConfig, kAlfabetoGeral) +
        "\r\n[ConcentradorVendas]\r\nUsuario=caixa\r\nSenha=conc entrador\r\n");
  // Kept so that the old scrambled form can be searched for in the whole file once it has been
  // replaced.
  const std::string scrambled = *TIniFile(Cfg()).Read("Servidor", "Password");
  struct TCaso {
    const char* secao;
    const char* chave;
    std::string claro;
  };
  const TCaso casos[] = {{"Connection", "Password", "local#1"},
                         {"Servidor", "Password", "s3gr3d0!"},
                         {"ConcentradorVendas", "Senha", "conc entrador"}};
  // The first round reads the old forms and replaces them on loading; the second reads the
  // protected ones that the first left behind. Both must give the same clear values.
  for (int inicio = 0; inicio < 2; ++inicio) {
    SCOPED_TRACE(inicio);
    TConfigIni::DeleteInstance();
    TConfigIni& c = TConfigIni::GetInstance();
    EXPECT_EQ(c.ConectorLocal().Password(), "local#1");
    EXPECT_EQ(c.ConectorServidor().Password(), "s3gr3d0!");
    EXPECT_EQ(c.ConectorServidor().User(), "loja");
    EXPECT_EQ(c.ConcentradorVendas().Senha(), "conc entrador");
    EXPECT_EQ(c.ConcentradorVendas().Usuario(), "caixa");
    TIniFile ini(Cfg());
    for (const TCaso& k : casos) {
      const std::string gravado = *ini.Read(k.secao, k.chave);
      EXPECT_TRUE(crypto::EhSegredoProtegido(gravado)) << k.secao << " " << gravado;
      EXPECT_EQ(crypto::RevelarSegredo(gravado), k.claro);
    }
    EXPECT_EQ(Text().find(scrambled), std::string::npos);
    EXPECT_EQ(Text().find("conc entrador"), std::string::npos);
    // Only the passwords change form: the user name stays scrambled as it was.
    EXPECT_EQ(*ini.Read("Servidor", "User"), Codificar("loja", ChaveConfig, kAlfabetoGeral));
  }
  // The key is the program folder's.
  EXPECT_TRUE(std::filesystem::exists(PathOf("segredos.chave")));
  TConfigIni& c = TConfigIni::GetInstance();
  // A password given through the setter is stored protected as well, not just one converted on
  // loading.
  c.ConcentradorVendas().SetSenha("nova");
  EXPECT_TRUE(crypto::EhSegredoProtegido(*TIniFile(Cfg()).Read("ConcentradorVendas", "Senha")));
  TConfigIni::DeleteInstance();
  EXPECT_EQ(TConfigIni::GetInstance().ConcentradorVendas().Senha(), "nova");
}

TEST_F(ConfigIni, AFailedWriteKeepsTheOldValueAndRaises) {
  TConfigIni& c = TConfigIni::GetInstance();
  // Changed after the instance has loaded, so only the writes fail: the folder "missing" does not
  // exist.
  ArquivoConfig = PathOf("missing/VLMR.cfg");
  EXPECT_THROW(c.MiniImpressora().SetFabricante(9), Exception);
  // 3 is the default that was loaded. A setter that changed memory before writing would leave 9
  // here, a value the file never received.
  EXPECT_EQ(c.MiniImpressora().Fabricante(), 3);
  EXPECT_THROW(c.SetIdCaixa(4), Exception);
  EXPECT_EQ(c.IdCaixa(), 0);
}

// Each case is a whole file. When loads is false GetInstance must raise, and check stays null
// because there is no instance to look at. What a bad value does depends on its key: some fall
// back, others refuse the file. Switches take "true" in either letter case, 1 and -1 as true and 0
// as false, but refuse "yes". For TEF's Tipo, 7, 2 and -1 are read as 0, while 1 is kept.
TEST_F(ConfigIni, ReadRules) {
  struct Case {
    const char* file;
    bool loads;
    std::function<void(TConfigIni&)> check;
  } cases[] = {
      {"[MiniImpressora]\nfabricante=abc\n", true,
       [](TConfigIni& c) {
         // Unreadable text gives 0 here, not the default of 3, whereas the baud rate of the ECF
         // section in the next case goes back to its default of 115200.
         EXPECT_EQ(c.MiniImpressora().Fabricante(), 0);
         EXPECT_EQ(c.MiniImpressora().Porta(), "COM0");
         EXPECT_EQ(c.ECF().Baud(), 115200);
       }},
      {"[ECF]\nbaud=rápido\n", true, [](TConfigIni& c) { EXPECT_EQ(c.ECF().Baud(), 115200); }},
      {"[BALANCA]\nBaud=rapido\n", false, nullptr},
      {"[MiniImpressora]\nkeyCode2=x\n", false, nullptr},
      {"[MiniImpressora]\nlogoLateral=true\n", true, [](TConfigIni& c) { EXPECT_TRUE(c.MiniImpressora().LogoLateral()); }},
      {"[MiniImpressora]\nlogoLateral=TRUE\n", true, [](TConfigIni& c) { EXPECT_TRUE(c.MiniImpressora().LogoLateral()); }},
      {"[MiniImpressora]\nlogoLateral=1\n", true, [](TConfigIni& c) { EXPECT_TRUE(c.MiniImpressora().LogoLateral()); }},
      {"[MiniImpressora]\nlogoLateral=-1\n", true, [](TConfigIni& c) { EXPECT_TRUE(c.MiniImpressora().LogoLateral()); }},
      {"[MiniImpressora]\nqrCodeLateral=0\n", true, [](TConfigIni& c) { EXPECT_FALSE(c.MiniImpressora().QRCodeLateral()); }},
      {"[MiniImpressora]\nlogoLateral=yes\n", false, nullptr},
      {"[TEF]\nTipo=7\n", true, [](TConfigIni& c) { EXPECT_EQ(c.TEF().Tipo(), 0); }},
      {"[TEF]\nTipo=-1\n", true, [](TConfigIni& c) { EXPECT_EQ(c.TEF().Tipo(), 0); }},
      {"[TEF]\nTipo=2\n", true, [](TConfigIni& c) { EXPECT_EQ(c.TEF().Tipo(), 0); }},
      {"[TEF]\nTipo=1\n", true, [](TConfigIni& c) { EXPECT_EQ(c.TEF().Tipo(), 1); }},
      {"[BALANCA]\nParity=2\n", true, [](TConfigIni& c) { EXPECT_EQ(c.Balanca().Parity(), TSerialParity::pEven); }},
      {"[BALANCA]\nParity=even\n", false, nullptr},
      {"[InfoGeral]\nultimaChecagemAtualizacao=44270\nalertaRAC=44000\n", true,
       [](TConfigIni& c) {
         EXPECT_EQ(c.UltChecAtualizacao(), 44270);
         EXPECT_EQ(c.AlertaRAC(), 44000);
       }},
      {"[infogeral]\nalertaRAC=ontem\n", true, [](TConfigIni& c) { EXPECT_EQ(c.AlertaRAC(), 0); }},
      {"sem igual antes das seções\n[Servidor]\nPort=\n", true,
       [](TConfigIni& c) { EXPECT_EQ(c.ConectorServidor().Port(), 3306); }},
      {"[Servidor]\nHostName=db 01\n", false, nullptr},
      {"[ECF]\nSubtotal2=12,5\n", true, [](TConfigIni& c) { EXPECT_EQ(c.ECF().Subtotal2(), Currency::Parse("12.5")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Without this the instance of the previous case would answer and the new file would not be
    // read.
    TConfigIni::DeleteInstance();
    Write(c.file);
    if (c.loads) {
      c.check(TConfigIni::GetInstance());
    } else {
      try {
        TConfigIni::GetInstance();
        ADD_FAILURE() << "loaded";
      } catch (const Exception& e) {
        // rfind with position 0 can match only at the very start, so this asks for the message to
        // begin with the routine's name.
        EXPECT_EQ(std::string(e.what()).rfind("TConfigIni.GetInstance: ", 0), 0u) << e.what();
      }
      // No instance remains: the next call reads the file again.
      Write("");
      EXPECT_NO_THROW(TConfigIni::GetInstance());
    }
  }
}

TEST_F(ConfigIni, CurrencyUsesTheDecimalSeparatorOfTheNumberFormat) {
  // The number format is shared by the whole program, so it is kept here and put back at the end.
  TFormatSettings saved = CopiarFormatoSistema();
  TConfigIni& c = TConfigIni::GetInstance();
  // Currency::Parse takes a point under both formats; only the text written to the file follows
  // the separator, and no thousands separator is added.
  c.ECF().SetSubtotal2(Currency::Parse("1234.5"));
  EXPECT_NE(Text().find("Subtotal2=1234,5\r\n"), std::string::npos) << Text();
  TFormatSettings dot = saved;
  dot.DecimalSeparator = '.';
  DefinirFormatoSistema(dot);
  c.ECF().SetSubtotal1(Currency::Parse("0.25"));
  EXPECT_NE(Text().find("Subtotal1=0.25\r\n"), std::string::npos);
  DefinirFormatoSistema(saved);
}

TEST_F(ConfigIni, SessionNumberIsReadAfreshWithDefaultOne) {
  TConfigIni& c = TConfigIni::GetInstance();
  EXPECT_EQ(c.SAT().NumeroSessao(), 0);
  // The two readings differ in their default as well: 0 for the value loaded with the instance, 1
  // for the one fetched from the file.
  EXPECT_EQ(c.SAT().GetNumeroSessao(), 1);
  // Written behind the instance's back through another TIniFile. GetNumeroSessao sees the 42,
  // while NumeroSessao still gives the 0 it loaded.
  TIniFile(Cfg()).WriteString("SAT", "NumeroSessao", "42");
  EXPECT_EQ(c.SAT().GetNumeroSessao(), 42);
  EXPECT_EQ(c.SAT().NumeroSessao(), 0);
  TIniFile(Cfg()).WriteString("SAT", "NumeroSessao", "x");
  // Text that is no number raises here; the default covers only a missing value.
  EXPECT_THROW(c.SAT().GetNumeroSessao(), EConvertError);
}

TEST_F(ConfigIni, Windows1252FileReadsAndIsWrittenBackLineByLine) {
  const std::string original =
      "; configuração da loja\r\n[MiniImpressora]\r\nmensagem = Volte Sempre, João!!!\r\nporta=COM3\r\n\r\n"
      "[InfoGeral]\r\nidCaixa=2\r\n";
  Write(original);
  TConfigIni& c = TConfigIni::GetInstance();
  EXPECT_EQ(c.MiniImpressora().Mensagem(), "Volte Sempre, João!!!");
  EXPECT_EQ(c.MiniImpressora().Porta(), "COM3");
  EXPECT_EQ(c.IdCaixa(), 2);
  // Three kinds of write: porta exists and is replaced on its own line, TelaInicial is new and
  // goes at the end of its section, and pdv is a new section added after a blank line. The
  // comment, the blank line and the spaces around "=" in the untouched line must survive.
  c.MiniImpressora().SetPorta("COM4");
  c.SetTelaInicial(1);
  c.Pdv().SetEstoqueTempoReal(false);
  EXPECT_EQ(Text(),
            "; configuração da loja\r\n[MiniImpressora]\r\nmensagem = Volte Sempre, João!!!\r\nporta=COM4\r\n\r\n"
            "[InfoGeral]\r\nidCaixa=2\r\nTelaInicial=1\r\n\r\n[pdv]\r\nestoqueTempoReal=False\r\n");
  // In Windows-1252 "ã" is the single byte E3; in UTF-8 it would be C3 A3, so this search would
  // fail had the file been written as UTF-8.
  EXPECT_NE(ReadFile(Cfg()).find("Jo\xE3o"), std::string::npos);
}

TEST_F(ConfigIni, TheFuelStationSwitchIsReadWithTheFile) {
  const struct {
    const char* arquivo;
    bool posto;
  } casos[] = {{"", false}, {"[Posto]\r\nModoPosto=1\r\n", true}, {"[POSTO]\r\nModoPosto=True\r\n", true},
               {"[Posto]\r\nModoPosto=0\r\n", false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.arquivo);
    // Set to the opposite of what is expected, so a case passes only if loading assigns the
    // switch, even when the file does not mention it.
    ModoPosto = !c.posto;
    TConfigIni::DeleteInstance();
    Write(c.arquivo);
    TConfigIni::GetInstance();
    EXPECT_EQ(ModoPosto, c.posto);
  }
  // The switch is a global and is left off.
  ModoPosto = false;
}

TEST_F(ConfigIni, SectionNamesIgnoreLetterCase) {
  TConfigIni& c = TConfigIni::GetInstance();
  c.SetIdCaixa(3);            // written under "InfoGeral"
  c.SetAlertaRAC(44001);      // asked for as "infoGeral": the same section
  // One section holds both keys, under the spelling that was written first.
  EXPECT_EQ(Text(), "[InfoGeral]\r\nidCaixa=3\r\nalertaRAC=44001\r\n");
  TConfigIni::DeleteInstance();
  EXPECT_EQ(TConfigIni::GetInstance().AlertaRAC(), 44001);
}

// TBaseConfig is built directly here and each call names its file. A missing key returns the
// default as text, so 12 gives "12" and true gives "True".
TEST_F(ConfigIni, LerValorAndGravarValorOnAnotherFile) {
  TBaseConfig b;
  std::string other = PathOf("outro.ini");
  EXPECT_EQ(b.LerValor("S", "k", 12, other), "12");
  EXPECT_EQ(b.LerValor("S", "k", true, other), "True");
  EXPECT_TRUE(b.NewConfig());
  b.GravarValor("S", "k", "valor", other);
  // Section and key are both asked for in the other letter case, and the stored value must win
  // over the default.
  EXPECT_EQ(b.LerValor("s", "K", "", other), "valor");
  EXPECT_FALSE(std::filesystem::exists(Cfg()));
}

}  // namespace
