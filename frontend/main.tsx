// The front end's one module script.
import "./styles.css";
import { bootstrap } from "@/app/bootstrap";
import { installRequestHook } from "@/app/request-hook";

installRequestHook();
void bootstrap();
