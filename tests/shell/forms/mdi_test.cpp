/*
 * Exercises the registry that opens, finds and releases child windows by class, against a real
 * main window. The fixture creates the global registry, gives it the main window as parent and
 * scripts the dialogs, so that errors can be read back as recorded calls. Tests open children with
 * CriaForm and look them up with FindForm; after a close they run ProcessReleases before expecting
 * the object to be gone.
 */
#include "base/forms/mdi.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include "base/scripted_dialogs.h"
#include "platform/rtl/busy_cursor.h"
#include "platform/rtl/exception.h"
#include "shell/forms/frm_principal.h"

// Children as the program's forms are: they release themselves through the registry when they close.
class TlstCFOP : public QWidget {
  Q_OBJECT
 public:
  explicit TlstCFOP(QWidget* parent = nullptr) : QWidget(parent) {}

 protected:
  void closeEvent(QCloseEvent* e) override {
    QWidget::closeEvent(e);
    // The form is still inside its own event handler here, so its deletion has to wait for the
    // event loop; deleting it at once would leave the handler running on a dead object.
    MDI->ApagaForm(this);
  }
};

// The name differs from its base only in letter case, which a case-blind lookup would confuse.
// Q_OBJECT gives it a meta-object name of its own.
class TLSTCFOP : public TlstCFOP {
  Q_OBJECT
 public:
  using TlstCFOP::TlstCFOP;
};

// One that forgets to.
class TlstPessoas : public QWidget {
  Q_OBJECT
 public:
  explicit TlstPessoas(QWidget* parent = nullptr) : QWidget(parent) {}
};

class TfrmQuebrado : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmQuebrado(QWidget* parent = nullptr) : QWidget(parent) { throw Exception("Tabela inexistente"); }
};

namespace {

class MdiRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    MDI = std::make_unique<TMDI>();
    principal_ = std::make_unique<TfrmPrincipal>();
    MDI->SetFormPai(principal_.get());
    // Each busy call adds one and each release takes one away, so zero after an operation means
    // the cursor was restored.
    SetBusyCursorHook([this](bool busy) { ocupado_ += busy ? 1 : -1; });
  }
  void TearDown() override {
    // The hook captures the fixture and must go before it does. The window is destroyed ahead of
    // the registry, so MDI still exists if a child calls it on the way down.
    SetBusyCursorHook(nullptr);
    principal_.reset();
    MDI.reset();
  }
  static void ProcessReleases() {
    QApplication::processEvents();
    // processEvents alone leaves deleteLater requests pending when no event loop is running, so
    // they are delivered explicitly.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  int Filhos() const { return principal_->QuantidadeFilhos(); }

  TScriptedDialogs dialogs_;
  TDialogProviderScope scope_{dialogs_};
  std::unique_ptr<TfrmPrincipal> principal_;
  int ocupado_ = 0;
};

TEST_F(MdiRegistry, TheStartUpTimerMakesTheMainWindowTheParent) {
  // Replaces the fixture's registry with one that has no parent yet, so the parent found below can
  // only come from the timer.
  MDI = std::make_unique<TMDI>();
  principal_->TimerInicioTimer();  // without a database its later steps fail and are reported
  EXPECT_EQ(MDI->FormPai(), principal_.get());
}

TEST_F(MdiRegistry, AClassOpensOnceAndIsFoundAgain) {
  TlstCFOP* a = MDI->CriaForm<TlstCFOP>();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->objectName(), "TlstCFOP");
  EXPECT_EQ(MDI->FormCriado(), a);
  EXPECT_TRUE(a->isVisibleTo(principal_.get()));
  EXPECT_EQ(principal_->MdiArea()->subWindowList().first()->widget(), a);

  TlstPessoas* b = MDI->CriaForm<TlstPessoas>();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->objectName(), "TlstPessoas");
  EXPECT_EQ(MDI->FormCriado(), b);

  // Asking again returns the same object and makes it FormCriado once more; the count stays at 2.
  EXPECT_EQ(MDI->CriaForm<TlstCFOP>(), a);
  EXPECT_EQ(MDI->FormCriado(), a);
  EXPECT_EQ(Filhos(), 2);
  EXPECT_EQ(ocupado_, 0);
}

TEST_F(MdiRegistry, AnOpenChildAskedForAgainComesForward) {
  // Children open maximised: one left behind another could not be reached by the operator.
  principal_->show();
  TlstCFOP* a = MDI->CriaForm<TlstCFOP>();
  TlstPessoas* b = MDI->CriaForm<TlstPessoas>();
  ASSERT_TRUE(a && b);
  QMdiArea* area = principal_->MdiArea();
  ASSERT_TRUE(area->activeSubWindow());
  // Confirms that the second child is in front first; otherwise the final check could pass without
  // anything having been brought forward.
  ASSERT_EQ(area->activeSubWindow()->widget(), b);
  EXPECT_EQ(MDI->CriaForm<TlstCFOP>(), a);
  ASSERT_TRUE(area->activeSubWindow());
  EXPECT_EQ(area->activeSubWindow()->widget(), a);
  EXPECT_EQ(Filhos(), 2);
}

TEST_F(MdiRegistry, ClosingAChildBringsBackTheOneActiveBeforeIt) {
  // A list opens a record form, which opens another (a product's bar code): closing the last must give the
  // operator the record form again, not the list behind it.
  principal_->show();
  TlstCFOP* lista = MDI->CriaForm<TlstCFOP>();
  TlstPessoas* ficha = MDI->CriaForm<TlstPessoas>();
  TLSTCFOP* outra = MDI->CriaForm<TLSTCFOP>();
  ASSERT_TRUE(lista && ficha && outra);
  QMdiArea* area = principal_->MdiArea();
  outra->close();
  ProcessReleases();
  ASSERT_TRUE(area->activeSubWindow());
  EXPECT_EQ(area->activeSubWindow()->widget(), ficha);
}

TEST_F(MdiRegistry, ClassNamesCompareExactly) {
  EXPECT_FALSE(MDI->FindForm(FormClass<TlstCFOP>()));
  TlstCFOP* a = MDI->CriaForm<TlstCFOP>();
  EXPECT_TRUE(MDI->FindForm(FormClass<TlstCFOP>()));
  EXPECT_EQ(MDI->FindForm("TlstCFOP"), a);
  EXPECT_TRUE(MDI->FindForm("TlstCFOP", "ignorado"));
  // Only TlstCFOP is open at this point, so a comparison that ignored case would wrongly return
  // it.
  EXPECT_EQ(MDI->FindForm("TLSTCFOP"), nullptr);
  EXPECT_FALSE(MDI->FindForm("TfrmLogin", ""));

  TLSTCFOP* outro = MDI->CriaForm<TLSTCFOP>();
  ASSERT_NE(outro, nullptr);
  EXPECT_NE(static_cast<QWidget*>(outro), a);
  EXPECT_EQ(outro->objectName(), "TLSTCFOP");
  EXPECT_EQ(Filhos(), 2);
}

TEST_F(MdiRegistry, WithSeveralOpenTheLastOneIsReturned) {
  // AbrirFilho takes a ready-made widget and skips the one-per-class check of CriaForm, which is
  // how two of a class come to be open.
  principal_->AbrirFilho(new TlstPessoas);
  auto* ultimo = new TlstPessoas;
  principal_->AbrirFilho(ultimo);
  EXPECT_EQ(MDI->FindForm("TlstPessoas"), ultimo);
  EXPECT_EQ(MDI->CriaForm<TlstPessoas>(), ultimo);
  EXPECT_EQ(Filhos(), 2);
}

TEST_F(MdiRegistry, AClosedChildIsNoLongerOpenAndIsReleased) {
  for (const TFormClass& classe : {FormClass<TlstCFOP>(), FormClass<TlstPessoas>()}) {
    SCOPED_TRACE(classe.ClassName);
    // QPointer becomes null when the widget is destroyed, so the release can be tested without
    // touching a dangling pointer.
    QPointer<QWidget> form = MDI->CriaForm(classe);
    ASSERT_FALSE(form.isNull());
    ASSERT_TRUE(form->parentWidget()->close());
    // A closed form must already be missing from lookups before its deferred deletion has run.
    EXPECT_FALSE(MDI->FindForm(classe));
    ProcessReleases();
    EXPECT_TRUE(form.isNull());
    EXPECT_FALSE(MDI->FindForm(classe));
    EXPECT_EQ(Filhos(), 0);

    QWidget* novo = MDI->CriaForm(classe);
    EXPECT_NE(novo, nullptr);
    EXPECT_EQ(Filhos(), 1);
    MDI->ApagaForm(novo);
    ProcessReleases();
    EXPECT_EQ(Filhos(), 0);
  }
}

TEST_F(MdiRegistry, FailuresAreShownAndGiveNothing) {
  TlstCFOP* a = MDI->CriaForm<TlstCFOP>();
  EXPECT_EQ(MDI->CriaForm<TfrmQuebrado>(), nullptr);
  // The failed creation leaves FormCriado on the last form that did open.
  EXPECT_EQ(MDI->FormCriado(), a);
  EXPECT_EQ(Filhos(), 1);
  EXPECT_EQ(ocupado_, 0);

  TMDI semPai;
  EXPECT_EQ(semPai.CriaForm<TlstCFOP>(), nullptr);
  EXPECT_EQ(semPai.FormCriado(), nullptr);
  EXPECT_FALSE(semPai.FindForm(FormClass<TlstCFOP>()));

  std::vector<TDialogCall> caixas = dialogs_.CallsOf(TDialogCallKind::Mensagem);
  ASSERT_EQ(caixas.size(), 2u);
  EXPECT_EQ(caixas[0].Texto, "Erro em CriarLst:\rTabela inexistente");
  EXPECT_EQ(caixas[1].Texto, "Erro em CriarLst:\rO formulario PAI não foi informado");
  for (const TDialogCall& c : caixas) {
    EXPECT_EQ(c.Titulo, "MDI");
    EXPECT_EQ(c.Flags, MB_ICONERROR);
  }
}

TEST_F(MdiRegistry, NoParentKeepsThePreviousOne) {
  MDI->SetFormPai(nullptr);
  EXPECT_EQ(MDI->FormPai(), principal_.get());
  ASSERT_EQ(dialogs_.Calls().size(), 1u);
  EXPECT_EQ(dialogs_.Last().Texto, "o formulario pai não está definido.");
  EXPECT_EQ(dialogs_.Last().Titulo, "MDI");
  EXPECT_EQ(dialogs_.Last().Flags, MB_ICONINFORMATION);
  EXPECT_NE(MDI->CriaForm<TlstCFOP>(), nullptr);
}

}  // namespace

#include "mdi_test.moc"
