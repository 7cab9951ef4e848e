import QtQuick 2.15

// The own-account sign-in windows: 0 sign-in, 1 password reset, 2
// registration, 3 verification on a new installation. currentIndex shows one
// of them (-1 none); the pages never reach each other, they ask this page.
Item {
    id: loginMainPage
    objectName: "loginMainPage"

    // A page was closed with its close button.
    signal closePage()

    property int currentIndex: -1
    property alias theloginPageItem: loginPage
    property alias thesafePageAuth: safeAuthPage

    // The pages by index.
    function pageList() {
        return [loginPage, forgetPwdPage, registerPage, safeAuthPage]
    }

    // Hides every page but the current one, then shows that one.
    function showCurrentPage() {
        var pages = pageList()
        for (var i = 0; i < pages.length; ++i) {
            if (pages[i] && i !== currentIndex)
                pages[i].isVisible = false
        }
        if (currentIndex >= 0 && currentIndex < pages.length && pages[currentIndex])
            pages[currentIndex].isVisible = true
    }

    // A notice for the sign-in page (after a registration or a reset), shown
    // there for its 2000 ms.
    function showLoginNotice(text) {
        loginPage.theLoginTipsText = text
        loginPage.theLoginTipsTimer.restart()
        currentIndex = 0
    }

    onCurrentIndexChanged: showCurrentPage()

    LoginPage {
        id: loginPage
        isVisible: false
        onClosePage: loginMainPage.closePage()
        onSwitchPage: loginMainPage.currentIndex = index
        onNeedSafeAuth: {
            safeAuthPage.captchaAccount = account
            loginMainPage.currentIndex = 3
        }
    }

    ForgetPwdPage {
        id: forgetPwdPage
        isVisible: false
        onClosePage: loginMainPage.closePage()
        onSwitchPage: loginMainPage.currentIndex = index
        onShowLoginNotice: loginMainPage.showLoginNotice(text)
    }

    RegisterPage {
        id: registerPage
        isVisible: false
        onClosePage: loginMainPage.closePage()
        onSwitchPage: loginMainPage.currentIndex = index
        onShowLoginNotice: loginMainPage.showLoginNotice(text)
    }

    SafeAuthPage {
        id: safeAuthPage
        isVisible: false
        onClosePage: loginMainPage.closePage()
    }

    // No window outlives the page; each is hidden before it is deleted.
    Component.onDestruction: {
        var pages = pageList()
        for (var i = 0; i < pages.length; ++i) {
            if (pages[i])
                pages[i].isVisible = false
        }
    }
}
